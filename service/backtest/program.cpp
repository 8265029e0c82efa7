#include "backtest/program.hpp"

#include "backtest/merge.hpp"
#include "backtest/progress.hpp"
#include "backtest/report_json.hpp"
#include "backtest/report_text.hpp"
#include "backtest/run.hpp"
#include "backtest/svg_chart.hpp"
#include "platform/platform.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

namespace orvane::backtest {

namespace {

int failure(const std::string& message) {
    std::fprintf(stderr, "orvane-backtest: %s\n", message.c_str());
    return 1;
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

std::function<void(std::uint64_t)> progressBar(std::uint64_t total) {
    if (!platform::isTerminal(platform::StandardStream::Error)) return {};
    const auto start = std::chrono::steady_clock::now();
    return [start, total](std::uint64_t done) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string line = progressLine(done, total, elapsed);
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
        report.seed = ((std::uint64_t{device()} << 32) | device()) & maxSeed;
        // Printed so that a run with a drawn seed can be repeated.
        std::fprintf(stderr, "orvane-backtest: seed %llu\n", static_cast<unsigned long long>(report.seed));
    }
    ShoeRange range{0, options.shoes};
    if (options.shardIndex) {
        range = partOf(options.shoes, *options.shardIndex, options.shardCount);
        report.part = PartInfo{*options.shardIndex, options.shardCount, options.shoes};
    }
    RunRequest request;
    request.seed = report.seed;
    request.firstShoe = range.first;
    request.endShoe = range.end;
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

    Format format = options.format.value_or(
        !options.out && platform::isTerminal(platform::StandardStream::Output) ? Format::Table : Format::Json);
    const std::string text = format == Format::Table ? encodeTable(*report)
                             : format == Format::Csv ? encodeCsv(*report)
                                                     : encodeJson(*report);
    if (options.out) {
        if (!writeFile(*options.out, text)) return failure(options.out->string() + ": cannot be written");
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    if (options.svg && !writeFile(*options.svg, encodeSvg(*report)))
        return failure(options.svg->string() + ": cannot be written");
    return 0;
}

} // namespace orvane::backtest
