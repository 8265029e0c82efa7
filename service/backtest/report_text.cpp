#include "backtest/report_text.hpp"

#include "base/json_writer.hpp"

#include <cstdio>

namespace orvane::backtest {

namespace {

double share(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0 : static_cast<double>(part) / static_cast<double>(whole);
}

template <class... A> std::string line(const char* format, A... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

std::string number(double value) {
    std::string out;
    json::appendNumber(out, value);
    return out;
}

} // namespace

std::string encodeTable(const Report& report) {
    const Totals& t = report.totals;
    std::string out;
    out += line("%llu shoes, seed %llu\n", static_cast<unsigned long long>(t.shoes),
                static_cast<unsigned long long>(report.seed));
    out +=
        line("%llu hands: Player %.2f %%, Banker %.2f %%, Tie %.2f %% (Banker %.2f %% of Player and Banker hands)\n\n",
             static_cast<unsigned long long>(t.hands), 100 * share(t.player, t.hands), 100 * share(t.banker, t.hands),
             100 * share(t.ties, t.hands), 100 * share(t.banker, t.player + t.banker));
    out += line("%-16s %12s %12s %9s  %-19s %9s\n", "record", "predictions", "hits", "hit rate", "95 % interval",
                "per unit");
    for (std::size_t r = 0; r < recordCount; ++r) {
        if (r == strategyCount) out += '\n';
        const Figures f = figuresOf(r, t.records[r]);
        out += line("%-16.*s %12llu %12llu %7.2f %%  %6.2f - %6.2f %%  %+9.4f\n", static_cast<int>(f.name.size()),
                    f.name.data(), static_cast<unsigned long long>(f.predictions),
                    static_cast<unsigned long long>(f.hits), 100 * f.hitRate, 100 * f.low, 100 * f.high, f.perUnit);
    }
    return out;
}

std::string encodeCsv(const Report& report) {
    const Totals& t = report.totals;
    std::string out = "seed,shoes,hands,player,banker,ties,record,predictions,hits,hitRate,low,high,perUnit\n";
    const std::string run = std::to_string(report.seed) + "," + std::to_string(t.shoes) + "," +
                            std::to_string(t.hands) + "," + std::to_string(t.player) + "," + std::to_string(t.banker) +
                            "," + std::to_string(t.ties) + ",";
    for (std::size_t r = 0; r < recordCount; ++r) {
        const Figures f = figuresOf(r, t.records[r]);
        out += run + std::string(f.name) + "," + std::to_string(f.predictions) + "," + std::to_string(f.hits) + "," +
               number(f.hitRate) + "," + number(f.low) + "," + number(f.high) + "," + number(f.perUnit) + "\n";
    }
    return out;
}

} // namespace orvane::backtest
