#include "backtest/merge.hpp"

#include "backtest/report_json.hpp"
#include "backtest/run.hpp"

#include "platform/platform.hpp"

#include <map>
#include <optional>

namespace orvane::backtest {

namespace {

// Far above any part a cluster writes (a part of 10,000 shoes with details is about 5 MB), far below
// what would exhaust the memory of the machine that merges.
constexpr std::size_t maxPartBytes = std::size_t{512} << 20;

// Counts past this are no run's: they would not even be exact in a JSON reader.
constexpr std::uint64_t maxCount = maxSeed;

// a + b into sum, false when the total passes maxCount (or would wrap).
bool addCount(std::uint64_t& sum, std::uint64_t more) {
    if (more > maxCount || sum > maxCount - more) return false;
    sum += more;
    return true;
}

// What no dealt run can give: counts past maxCount, Player and Banker hands that do not add up to "hands", more picks scored than
// Player and Banker hands, more hits on a side than hands won by it.
std::optional<std::string> impossibility(const Totals& t) {
    for (std::uint64_t count : {t.shoes, t.hands, t.player, t.banker, t.ties})
        if (count > maxCount) return "a count past " + std::to_string(maxCount);
    std::uint64_t sum = 0;
    // "hands" counts the Player and Banker hands; ties are counted on their own.
    if (!addCount(sum, t.player) || !addCount(sum, t.banker) || sum != t.hands)
        return "Player and Banker hands do not add up to \"hands\"";
    for (std::size_t r = 0; r < recordCount; ++r) {
        const Tally& tally = t.records[r];
        const std::string name(recordName(r));
        if (tally.predictions > t.player + t.banker)
            return name + ": more predictions than Player and Banker hands";
        if (tally.hits > tally.predictions || tally.bankerHits > tally.hits) return name + ": more hits than predictions";
        if (tally.playerPicks > tally.predictions) return name + ": more Player picks than predictions";
        if (tally.bankerHits > t.banker || tally.hits - tally.bankerHits > t.player)
            return name + ": more hits than hands won";
    }
    return std::nullopt;
}

Result<Report> readPart(const std::filesystem::path& file) {
    // Only a regular file, so that a FIFO cannot stall the merge nor a device flood it.
    auto text = platform::readSmallRegularFile(file, maxPartBytes, true);
    if (!text) {
        const std::string& message = text.error().message;
        if (message.starts_with("open ")) return fail(file.string() + ": cannot be read");
        return fail(message);
    }
    auto part = decodePart(*text);
    if (!part) return fail(file.string() + ": " + part.error().message);
    if (auto problem = impossibility(part->totals)) return fail(file.string() + ": " + *problem);
    return part;
}

// Adds a part's totals, refusing a sum that passes maxCount.
Result<void> addPart(Totals& whole, const Totals& part) {
    bool ok = addCount(whole.shoes, part.shoes) && addCount(whole.hands, part.hands) &&
              addCount(whole.player, part.player) && addCount(whole.banker, part.banker) &&
              addCount(whole.ties, part.ties);
    for (std::size_t r = 0; ok && r < recordCount; ++r)
        ok = addCount(whole.records[r].predictions, part.records[r].predictions) &&
             addCount(whole.records[r].hits, part.records[r].hits) &&
             addCount(whole.records[r].bankerHits, part.records[r].bankerHits) &&
             addCount(whole.records[r].playerPicks, part.records[r].playerPicks);
    if (!ok) return fail("the parts' counts add up past " + std::to_string(maxCount));
    // Every count here is at most the hands or shoes just checked.
    add(whole.dealt, part.dealt);
    return {};
}

} // namespace

Result<Report> mergeParts(const std::vector<std::filesystem::path>& files, bool details) {
    std::map<std::uint64_t, Report> parts; // by index, so the shoes come in run order
    std::optional<Report> first;
    for (const auto& file : files) {
        auto part = readPart(file);
        if (!part) return std::unexpected(part.error());
        const PartInfo& info = *part->part;
        const std::string name = file.string() + ": ";
        if (!first) first = *part;
        const PartInfo& run = *first->part;
        if (part->seed != first->seed || info.count != run.count || info.runShoes != run.runShoes)
            return fail(name + "part of another run (seed " + std::to_string(part->seed) + ", part " +
                        std::to_string(info.index) + " of " + std::to_string(info.count) + ", " +
                        std::to_string(info.runShoes) + " shoes)");
        if (info.index >= info.count)
            return fail(name + "part " + std::to_string(info.index) + " of only " + std::to_string(info.count));
        const ShoeRange range = partOf(info.runShoes, info.index, info.count);
        if (part->totals.shoes != range.end - range.first)
            return fail(name + "holds " + std::to_string(part->totals.shoes) + " shoes, not the part's " +
                        std::to_string(range.end - range.first));
        if (details && !part->details) return fail(name + "has no shoe details (run the parts with --details)");
        if (!parts.emplace(info.index, std::move(*part)).second)
            return fail(name + "part " + std::to_string(info.index) + " given twice");
    }
    if (!first) return fail("no parts to merge");
    const PartInfo& run = *first->part;
    for (std::uint64_t k = 0; k < run.count; ++k)
        if (!parts.count(k))
            return fail("part " + std::to_string(k) + " of " + std::to_string(run.count) + " is missing");

    Report whole;
    whole.seed = first->seed;
    whole.details = details;
    for (auto& [index, part] : parts) {
        if (auto added = addPart(whole.totals, part.totals); !added) return std::unexpected(added.error());
        if (details)
            whole.shoes.insert(whole.shoes.end(), std::make_move_iterator(part.shoes.begin()),
                               std::make_move_iterator(part.shoes.end()));
    }
    return whole;
}

} // namespace orvane::backtest
