#pragma once

// Lines about requests refused by the key or token check. Anyone who can reach the port can cause
// them, as fast as the network carries requests, so only the first few of each second are written
// and the rest are counted into one summary line.

#include "log.hpp"

#include <cstdint>

namespace orvane::log {

inline constexpr int refusalLinesPerSecond = 20;

// The budget of one second: the lines written in it and those left out.
struct RefusalBudget {
    std::int64_t second = INT64_MIN;
    int written = 0;
    std::int64_t skipped = 0;
};

struct RefusalDecision {
    bool write = false;
    // Lines left out in an earlier second, not yet summarised; 0 when there is nothing to summarise.
    std::int64_t summarise = 0;
};

// Accounts for one line at the given second.
RefusalDecision admitRefusal(RefusalBudget& budget, std::int64_t second);
// The count to summarise once the budget's second has passed (0 when none), which it then forgets.
std::int64_t closeRefusalSecond(RefusalBudget& budget, std::int64_t second);

// "[AUTH] … 이외 N건 생략"
std::string refusalSummary(std::int64_t skipped);

// Accounts for one refusal line against the process-wide budget, writing a due summary line itself;
// true when the line is to be written. A summary is written within about a second of its second's end.
bool admitRefusalLine();

template <class... A> void refusal(std::string_view fmt, const A&... args) {
    if (admitRefusalLine()) writeLine(format(fmt, {Arg(args)...}));
}

// A line about a request that may have been refused: written as printf does, or, when refused, as
// refusal does.
template <class... A> void printfOrRefusal(bool refused, std::string_view fmt, const A&... args) {
    if (refused) refusal(fmt, args...);
    else printf(fmt, args...);
}

} // namespace orvane::log
