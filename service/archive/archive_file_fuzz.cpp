// The archive opened from arbitrary file contents, as the service opens it at start: a damaged file is
// moved aside and a new one started, a file it accepts is read (figures and both exports) and, when
// SQLite's own check finds it sound, written too (a shoe and a scored turn). Nothing may crash, whatever
// the file holds. Damaged files are not written because the archive retries a failed write for up to
// two seconds when it closes, which would slow the run a hundredfold.
//
// The seeds in the corpus are archives this target wrote itself: ORVANE_FUZZ_ARCHIVE_SEED=<file> copies
// the archive as it is after an input's run to that file.

#include "archive/archive.hpp"
#include "archive/export.hpp"
#include "archive/schema.hpp"
#include "archive/stats.hpp"

#include "base/log.hpp"
#include "fuzz/fuzz_target.hpp"

#include <cstdlib>
#include <filesystem>

using namespace orvane;
using namespace orvane::archive;

namespace {

void readWholeExport(ExportFormat format) {
    auto cursor = startExport(format);
    if (!cursor) return;
    for (int pieces = 0; pieces < 1000; ++pieces) {
        auto piece = nextExportPiece(**cursor, 4096);
        if (!piece || piece->empty()) return;
    }
    fuzz::require(false, "an export ends");
}

} // namespace

ORVANE_FUZZ_TARGET(archive_file) {
    static int run = 0;
    const auto folder = fuzz::scratchFolder() / ("archive-" + std::to_string(++run));
    std::filesystem::create_directories(folder);
    const auto file = fuzz::writeScratchFile(folder.filename().string() + "/orvane.db", fuzz::text(data));

    const auto check = checkIntegrity(file);
    const bool sound = data.empty() || (check && *check == "ok");
    {
        log::Capture quiet; // the archive's lines say what it does with each file; nobody reads them here
        if (openArchive(file)) {
            (void)readStatistics(StatsScope{});
            (void)readStatistics(StatsScope{.tableKey = 0, .currentShoeOnly = true});
            readWholeExport(ExportFormat::Csv);
            readWholeExport(ExportFormat::Json);
            if (sound) {
                recordRoad(TableKey{}, "PBBPBPPBBBPB", true, "http://127.0.0.1:8090/table/1?x=1");
                recordScoredTurn(0, {12, "Banker", {{"a", 0.7, "Player", false, std::nullopt}, {"b", 0.2, "Banker", true, 0.8}}});
            }
            closeArchive();
        }
    }
    if (const char* keep = std::getenv("ORVANE_FUZZ_ARCHIVE_SEED"))
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
