/*
 * Draws the report as one self-contained SVG string. The figures are computed first, since the
 * range of their intervals sets the horizontal axis; the number of rows then sets the height.
 * After that the elements are appended from back to front: background, titles, grid, one bar with
 * interval and text per record, and last the always-Banker line. SVG paints in document order, so
 * moving a block changes what covers what.
 */
#include "backtest/svg_chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace orvane::backtest {

namespace {

constexpr double width = 1400;
constexpr double plotLeft = 150;
constexpr double plotRight = 660;
constexpr double top = 96;
constexpr double rowHeight = 34;
constexpr double barHeight = 16;

template <class... A> std::string fmt(const char* format, A... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one with
// 6 left and one with 3 left, giving 1,234,567.
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

const char* colourOf(std::size_t record) {
    if (record < strategyCount) return "#4e79a7";
    return record == overallRecord ? "#b07aa1" : "#9d9d9d";
}

// "+0.52 points on Banker (-0.31 to +1.35): noEdge", the paired difference in percentage points.
std::string versusText(const Figures& f) {
    const auto& v = f.versusBanker;
    if (!v.judged) return "no turns";
    return fmt("%+.2f points on Banker (%+.2f to %+.2f): %s", 100 * v.difference, 100 * v.low, 100 * v.high,
               std::string(stats::verdictName(v.verdict)).c_str());
}

} // namespace

std::string encodeSvg(const Report& report) {
    const auto figures = figuresOf(report.totals);
    // Rows keep the record order, so a row number is also a record index, as the next line and
    // colourOf need.
    const std::vector<Figures> rows(figures.begin(), figures.end());
    const double bankerRate = rows[alwaysBankerRecord].hitRate;

    // The axis spans every interval with a margin, in whole percents, so small differences show.
    double lo = bankerRate, hi = bankerRate;
    for (const auto& f : rows) {
        lo = std::min(lo, f.low);
        hi = std::max(hi, f.high);
    }
    // Rounds outward to whole percents with at least one percent to spare: 0.4932 gives
    // floor(48.32) = 48 %, and 0.5271 gives ceil(53.71) = 54 %. For rates between 0 and 1 the span
    // stays above zero even after the clamping, so x never divides by zero.
    lo = std::max(0.0, std::floor(lo * 100 - 1) / 100);
    hi = std::min(1.0, std::ceil(hi * 100 + 1) / 100);
    const double span = hi - lo;
    // Maps a rate to a horizontal position: on an axis from 0.48 to 0.54, a rate of 0.51 lands
    // halfway, at 150 + 0.5 * 510 = 405.
    const auto x = [&](double rate) { return plotLeft + (rate - lo) / span * (plotRight - plotLeft); };
    // A wider axis gets fewer grid lines: a span of 0.06 has one per percent, a span of 0.25 one
    // per five percent. The grid loop starts at the first multiple of step not below lo; its 1e-9
    // keeps floating-point rounding from dropping a line at either end.
    const double step = span <= 0.12 ? 0.01 : span <= 0.3 ? 0.05 : 0.1;
    const double plotBottom = top + rowHeight * static_cast<double>(rows.size());
    const double height = plotBottom + 78;

    std::string s;
    s += fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
             "font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n",
             width, height, width, height);
    s += fmt("<rect width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", width, height);
    // Appended without fmt, so its percent sign is single where the formatted strings need two.
    s += "<text x=\"20\" y=\"30\" font-size=\"17\" font-weight=\"bold\">Hit rate of each strategy's next-hand pick, "
         "with its 95 % Wilson interval</text>\n";
    s += fmt("<text x=\"20\" y=\"52\" fill=\"#444\">%s shoes (seed %llu), %s Player and Banker hands (%s ties); every "
             "one from the eleventh of its shoe is scored</text>\n",
             grouped(report.totals.shoes).c_str(), static_cast<unsigned long long>(report.seed),
             grouped(report.totals.hands).c_str(), grouped(report.totals.ties).c_str());

    // Grid and axis labels.
    for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + 1e-9; t += step) {
        s += fmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n", x(t), top - 6, x(t),
                 plotBottom);
        s += fmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" fill=\"#444\">%.0f %%</text>\n", x(t),
                 plotBottom + 18, t * 100);
    }
    s += fmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" fill=\"#444\">hit rate (the axis starts at %.0f %%, "
             "not at 0)</text>\n",
             (plotLeft + plotRight) / 2, plotBottom + 40, lo * 100);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Figures& f = rows[i];
        const double mid = top + rowHeight * (static_cast<double>(i) + 0.5);
        const std::string name(f.displayName);
        s += fmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", plotLeft - 10, mid + 4, name.c_str());
        // The bar grows from the axis start, not from zero, so its length shows hitRate - lo. The
        // max keeps the width from going negative, which SVG does not allow.
        s += fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.0f\" fill=\"%s\"/>\n", plotLeft,
                 mid - barHeight / 2, std::max(0.0, x(f.hitRate) - plotLeft), barHeight, colourOf(i));
        // One path draws the whole interval: a 10-unit upright cap at low, a line along the middle
        // of the row to high, and a second cap there.
        s += fmt("<path d=\"M%.1f %.1fv10M%.1f %.1fH%.1fM%.1f %.1fv10\" stroke=\"#222\" stroke-width=\"1.5\" "
                 "fill=\"none\"/>\n",
                 x(f.low), mid - 5, x(f.low), mid, x(f.high), x(f.high), mid - 5);
        s += fmt("<text x=\"%.1f\" y=\"%.1f\">%.2f %% (%.2f to %.2f %%) of %s picks; %s</text>\n", plotRight + 14,
                 mid + 4, 100 * f.hitRate, 100 * f.low, 100 * f.high, grouped(f.predictions).c_str(),
                 versusText(f).c_str());
    }

    // Comes after the rows so that the dashed line stays visible across the bars.
    s += fmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#d62728\" stroke-width=\"2\" "
             "stroke-dasharray=\"6 4\"/>\n",
             x(bankerRate), top - 12, x(bankerRate), plotBottom);
    s += fmt("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" fill=\"#d62728\">always Banker %.2f %%</text>\n",
             x(bankerRate), top - 18, 100 * bankerRate);
    s += "</svg>\n";
    return s;
}

} // namespace orvane::backtest
