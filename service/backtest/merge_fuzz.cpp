// The backtest's part files and --merge over arbitrary contents. The input holds up to four part files
// separated by the byte 0xFF (which no JSON text holds); the first byte asks for shoe details. Each
// file that reads as a part must write back to the same part, and a merge that succeeds must give a
// whole that every report form can lay out.

#include "backtest/merge.hpp"
#include "backtest/report_json.hpp"
#include "backtest/report_text.hpp"
#include "backtest/svg_chart.hpp"

#include "fuzz/fuzz_target.hpp"

#include <vector>

using namespace orvane;
using namespace orvane::backtest;

namespace {

bool sameTotals(const Totals& a, const Totals& b) {
    if (a.shoes != b.shoes || a.hands != b.hands || a.player != b.player || a.banker != b.banker || a.ties != b.ties)
        return false;
    for (std::size_t r = 0; r < recordCount; ++r) {
        const Tally& x = a.records[r];
        const Tally& y = b.records[r];
        if (x.predictions != y.predictions || x.hits != y.hits || x.bankerHits != y.bankerHits ||
            x.playerPicks != y.playerPicks)
            return false;
    }
    return true;
}

} // namespace

ORVANE_FUZZ_TARGET(backtest_merge) {
    fuzz::Reader in(data);
    const bool details = in.byte() & 1;
    std::vector<std::filesystem::path> files;
    std::string_view rest = fuzz::text(in.rest());
    while (files.size() < 4) {
        const auto end = rest.find('\xff');
        const std::string_view part = rest.substr(0, end);
        files.push_back(fuzz::writeScratchFile("part-" + std::to_string(files.size()) + ".json", part));

        if (auto decoded = decodePart(part)) {
            auto again = decodePart(encodeJson(*decoded));
            fuzz::require(again.has_value(), "a part written back reads as a part");
            fuzz::require(again->seed == decoded->seed && sameTotals(again->totals, decoded->totals) &&
                              again->details == decoded->details && again->shoes.size() == decoded->shoes.size(),
                          "a part written back reads the same");
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }

    auto whole = mergeParts(files, details);
    if (!whole) {
        fuzz::require(!whole.error().message.empty(), "a refused merge says why");
        return 0;
    }
    fuzz::require(whole->totals.hands == whole->totals.player + whole->totals.banker,
                  "the merged hands are the Player and Banker hands");
    (void)encodeJson(*whole);
    (void)encodeTable(*whole);
    (void)encodeCsv(*whole);
    (void)encodeSvg(*whole);
    return 0;
}
