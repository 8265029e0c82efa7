/*
 * Turns parsed options into a finished report: runs the shoes or merges earlier parts, encodes the
 * result as text, and delivers it to a file or standard output, with an optional chart file.
 * Delivery has a fixed order: files are prepared first, standard output is written next, and the
 * prepared files are put in place last, so a failure before that last step can still abandon them.
 * Progress and messages go to standard error, which leaves standard output to the report.
 */
#include "backtest/program.hpp"

#include "backtest/merge.hpp"
#include "backtest/progress.hpp"
#include "backtest/report_json.hpp"
#include "backtest/report_text.hpp"
#include "backtest/run.hpp"
#include "backtest/svg_chart.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <cstdio>
#include <random>
#include <thread>

namespace orvane::backtest {

namespace {

int failure(const std::string& message) {
    std::fprintf(stderr, "orvane-backtest: %s\n", message.c_str());
    return 1;
}

constexpr int outputMode = 0644;

// "open x: No such file or directory" -> "No such file or directory": the path is named by the caller.
std::string reasonOf(const Error& error) {
    // The last separator is used, so a path that holds ": " is still cut off whole.
    auto colon = error.message.rfind(": ");
    return colon == std::string::npos ? error.message : error.message.substr(colon + 2);
}

// Standard output taken whole or the reason it was not (a full disk, a closed pipe).
std::optional<std::string> writeStandardOutput(const std::string& text) {
    // Cleared so that an error left by an earlier call is not reported as this one's.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may do no more than fill the buffer, so a full disk can first show at the flush.
    const bool flushed = std::fflush(stdout) == 0;
    if (written && flushed) return std::nullopt;
    return std::string("standard output: ") + (errno ? std::strerror(errno) : "write failed");
}

std::function<void(std::uint64_t)> progressBar(std::uint64_t total) {
    if (!platform::isTerminal(platform::StandardStream::Error)) return {};
    const auto start = std::chrono::steady_clock::now();
    return [start, total](std::uint64_t done) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string line = progressLine(done, total, elapsed);
        // Each redraw starts with a carriage return, so the newline waits until the bar is full.
        if (done == total) line += '\n';
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    };
}

Result<Report> run(const Options& options) {
    Report report;
    if (options.seed) {
        report.seed = *options.seed;
    } else {
        std::random_device device;
        // Two 32-bit draws fill 64 bits. maxSeed is 53 one bits, so the AND keeps the low 53 and
        // the result stays in range.
        report.seed = ((std::uint64_t{device()} << 32) | device()) & maxSeed;
        // Printed so that a run with a drawn seed can be repeated.
        std::fprintf(stderr, "orvane-backtest: seed %llu\n", static_cast<unsigned long long>(report.seed));
    }
    ShoeRange range{0, options.shoes};
    if (options.shardIndex) {
        range = partOf(options.shoes, *options.shardIndex, options.shardCount);
        // The totals count this part's shoes, so the size of the whole run is kept here for the
        // merge.
        report.part = PartInfo{*options.shardIndex, options.shardCount, options.shoes};
    }
    RunRequest request;
    request.seed = report.seed;
    request.firstShoe = range.first;
    request.endShoe = range.end;
    // hardware_concurrency may return 0 when the count is unknown, hence at least one job.
    request.jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    request.keepShoes = options.details;
    request.progress = progressBar(range.end - range.first);
    RunResult result = runShoes(request);
    report.totals = result.totals;
    report.details = options.details;
    report.shoes = std::move(result.shoes);
    return report;
}

} // namespace

int runBacktest(Options options) {
    auto report = options.merge.empty() ? run(options) : mergeParts(options.merge, options.details);
    if (!report) return failure(report.error().message);

    // Without --format, a person at a terminal gets the table, and a file or a pipe gets JSON.
    Format format = options.format.value_or(
        !options.out && platform::isTerminal(platform::StandardStream::Output) ? Format::Table : Format::Json);
    const std::string text = format == Format::Table ? encodeTable(*report)
                             : format == Format::Csv ? encodeCsv(*report)
                                                     : encodeJson(*report);
    // Each file is written beside its target and put in place only once the report and the chart are
    // both complete: a full disk or a failed write leaves the earlier results as they were.
    std::vector<platform::PreparedFile> prepared;
    auto abandonAll = [&] {
        for (const auto& file : prepared) platform::abandonFileReplacement(file);
    };
    auto prepare = [&](const std::filesystem::path& path, const std::string& content) -> bool {
        auto file = platform::prepareFileReplacement(path, content, outputMode);
        if (!file) {
            abandonAll();
            std::fprintf(stderr, "orvane-backtest: %s: cannot be written (%s)\n", path.string().c_str(),
                         reasonOf(file.error()).c_str());
            return false;
        }
        prepared.push_back(*file);
        return true;
    };
    // A false from prepare has already abandoned the earlier files and printed the reason, so
    // returning is all that is left.
    if (options.out && !prepare(*options.out, text)) return 1;
    if (options.svg && !prepare(*options.svg, encodeSvg(*report))) return 1;
    if (!options.out) {
        if (auto problem = writeStandardOutput(text)) {
            abandonAll();
            return failure(*problem);
        }
    }
    // Files already put in place stay so; a failed commit abandons just those still waiting after
    // it.
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        if (auto committed = platform::commitFileReplacement(prepared[i]); !committed) {
            for (std::size_t k = i + 1; k < prepared.size(); ++k) platform::abandonFileReplacement(prepared[k]);
            return failure(prepared[i].target.string() + ": cannot be written (" + reasonOf(committed.error()) + ")");
        }
    }
    return 0;
}

} // namespace orvane::backtest
