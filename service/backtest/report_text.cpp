/*
 * Turns a report into text in two shapes: an aligned table for a terminal and comma-separated rows
 * for other programs. Both take the run's counts from the report's totals and the rates, intervals
 * and verdicts from figuresOf, so they show the same results; the table alone adds the fairness
 * judgement. The encoders append formatted pieces to one string in reading order and keep nothing
 * between calls.
 */
#include "backtest/report_text.hpp"

#include "base/json_writer.hpp"

#include <cstdio>

namespace orvane::backtest {

namespace {

// Gives 0 for an empty whole, so a run without hands prints 0.00 % instead of the result of
// dividing by zero.
double share(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0 : static_cast<double>(part) / static_cast<double>(whole);
}

// snprintf cuts the text at 255 characters and still terminates it, so a longer row would lose its
// tail and its line feed. The arguments must match the format, and strings go in as c_str().
template <class... A> std::string line(const char* format, A... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// Pads to a width in characters as a terminal shows them: a Hangul syllable takes two columns.
std::string padded(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte of a UTF-8 character tells its length in bytes. Two Hangul syllables take
        // 6 bytes but count as 4 columns, so padding them to 18 adds 14 spaces.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        used += length == 3 ? 2 : 1;
        i += length;
    }
    std::string out(text);
    if (used < columns) out.append(columns - used, ' ');
    return out;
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
    out += line("%llu hands: Player %.2f %%, Banker %.2f %%; %llu ties besides (%.2f %% of all dealt)\n\n",
                static_cast<unsigned long long>(t.hands), 100 * share(t.player, t.hands),
                100 * share(t.banker, t.hands), static_cast<unsigned long long>(t.ties),
                100 * share(t.ties, t.hands + t.ties));
    out += line("%s %12s %12s %9s  %-19s %9s  %-27s %s\n", padded("record", 18).c_str(), "predictions", "hits",
                "hit rate", "95 % interval", "per unit", "vs Banker (points)", "verdict");
    const auto figures = figuresOf(t);
    for (std::size_t r = 0; r < recordCount; ++r) {
        // An empty line parts the strategies from the overall pick and the baselines.
        if (r == strategyCount) out += '\n';
        const Figures& f = figures[r];
        const auto& v = f.versusBanker;
        const std::string versus =
            v.judged ? line("%+6.2f (%+6.2f to %+6.2f)", 100 * v.difference, 100 * v.low, 100 * v.high) : "-";
        // The name is padded beforehand because a printf width counts bytes, not columns. The
        // temporary strings live until the whole call ends, so their c_str() pointers stay valid
        // while line formats them.
        out += line("%s %12llu %12llu %7.2f %%  %6.2f - %6.2f %%  %+9.4f  %-27s %s\n",
                    padded(f.displayName, 18).c_str(), static_cast<unsigned long long>(f.predictions),
                    static_cast<unsigned long long>(f.hits), 100 * f.hitRate, 100 * f.low, 100 * f.high, f.perUnit,
                    versus.c_str(), std::string(stats::verdictName(v.verdict)).c_str());
    }
    const auto fairness = fairnessOf(t);
    out += line("\nfairness of the dealt shoes: %s", std::string(stats::fairnessStateName(fairness.state)).c_str());
    for (const auto& test : fairness.tests)
        out += line("; %s %s (log ratio %.2f, alarm at %.2f, departure %+.4f)", std::string(test.name).c_str(),
                    std::string(stats::fairnessStateName(test.state)).c_str(), test.statistic, test.threshold,
                    test.departure);
    out += "\n";
    return out;
}

std::string encodeCsv(const Report& report) {
    const Totals& t = report.totals;
    std::string out = "seed,shoes,hands,player,banker,ties,record,predictions,hits,hitRate,low,high,perUnit,"
                      "versusBanker,versusLow,versusHigh,verdict\n";
    const std::string run = std::to_string(report.seed) + "," + std::to_string(t.shoes) + "," +
                            std::to_string(t.hands) + "," + std::to_string(t.player) + "," + std::to_string(t.banker) +
                            "," + std::to_string(t.ties) + ",";
    const auto figures = figuresOf(t);
    for (const Figures& f : figures) {
        const auto& v = f.versusBanker;
        // An unjudged record puts two commas here, which with the ones around them leave three
        // empty cells, so the verdict stays in the seventeenth column.
        out += run + std::string(f.name) + "," + std::to_string(f.predictions) + "," + std::to_string(f.hits) + "," +
               number(f.hitRate) + "," + number(f.low) + "," + number(f.high) + "," + number(f.perUnit) + "," +
               (v.judged ? number(v.difference) + "," + number(v.low) + "," + number(v.high) : ",,") + "," +
               std::string(stats::verdictName(v.verdict)) + "\n";
    }
    return out;
}

} // namespace orvane::backtest
