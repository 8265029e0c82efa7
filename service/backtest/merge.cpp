#include "backtest/merge.hpp"

#include "backtest/report_json.hpp"
#include "backtest/run.hpp"

#include <fstream>
#include <map>
#include <sstream>

namespace orvane::backtest {

namespace {

Result<Report> readPart(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    auto part = decodePart(text.str());
    if (!part) return fail(file.string() + ": " + part.error().message);
    return part;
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
        add(whole.totals, part.totals);
        if (details)
            whole.shoes.insert(whole.shoes.end(), std::make_move_iterator(part.shoes.begin()),
                               std::make_move_iterator(part.shoes.end()));
    }
    return whole;
}

} // namespace orvane::backtest
