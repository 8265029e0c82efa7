/*
 * Turns the words of the command line into Options, or into a message about the first thing found
 * wrong. One pass reads the words and checks each value by itself. Which options go together is
 * checked only after that pass, so their order does not matter.
 */
#include "backtest/options.hpp"

#include "backtest/report.hpp"
#include "base/command_line.hpp"

#include <algorithm>

namespace orvane::backtest {

namespace {

using cli::parseWholeNumber;

// Relies on parseOptions to let through only names handled here: the last branch takes whatever is
// left as --shard. A new option with a value needs a branch here as well as its name in the check
// there. When an option is repeated, the last value stays.
Result<void> readValue(Options& o, const std::string& name, const std::string& value) {
    if (name == "--shoes") {
        const auto n = parseWholeNumber(value);
        if (!n || *n == 0 || *n > 1'000'000'000'000) return fail("--shoes must be a whole number from 1, not " + value);
        o.shoes = *n;
    } else if (name == "--seed") {
        const auto n = parseWholeNumber(value);
        if (!n || *n > maxSeed) return fail("--seed must be a whole number from 0 to 9007199254740991, not " + value);
        o.seed = *n;
    } else if (name == "--jobs") {
        const auto n = parseWholeNumber(value);
        if (!n || *n == 0 || *n > 1024) return fail("--jobs must be a whole number from 1 to 1024, not " + value);
        o.jobs = static_cast<unsigned>(*n);
    } else if (name == "--format") {
        if (value == "table")
            o.format = Format::Table;
        else if (value == "csv")
            o.format = Format::Csv;
        else if (value == "json")
            o.format = Format::Json;
        else
            return fail("--format must be table, csv or json, not " + value);
    } else if (name == "--out" || name == "--svg") {
        if (value.empty()) return fail(name + " needs a file name");
        (name == "--out" ? o.out : o.svg) = value;
    } else {
        // Without a slash, k is read from the whole value and n stays empty, so "3" is refused. K
        // counts from 0: "2/3" is the last of three parts and "3/3" is refused.
        const auto slash = value.find('/');
        const auto k = parseWholeNumber(std::string_view(value).substr(0, slash));
        const auto n =
            slash == std::string::npos ? std::nullopt : parseWholeNumber(std::string_view(value).substr(slash + 1));
        if (!k || !n || *n == 0 || *k >= *n) return fail("--shard must be K/N with 0 <= K < N, not " + value);
        o.shardIndex = *k;
        o.shardCount = *n;
    }
    return {};
}

} // namespace

Result<Options> parseOptions(const std::vector<std::string>& args) {
    Options o;
    // The names as typed, because Options cannot tell a default from the same value given by hand,
    // such as --shoes 1000.
    std::vector<std::string> given;
    bool merging = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const cli::OptionWord word = cli::splitOptionWord(args[i]);
        const std::string& name = word.name;
        const bool hasValue = word.value.has_value();
        std::string value = word.value.value_or("");
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        given.push_back(name);
        if (name == "--details" || name == "--merge") {
            if (hasValue) return fail(name + " takes no value");
            if (name == "--details") o.details = true;
            // Set apart from the file list, so that --merge with no files is still noticed after
            // the loop.
            merging = merging || name == "--merge";
            // The files of --merge run up to the next option.
            while (name == "--merge" && i + 1 < args.size() && !args[i + 1].starts_with("--"))
                o.merge.emplace_back(args[++i]);
            continue;
        }
        if (name != "--shoes" && name != "--seed" && name != "--jobs" && name != "--format" && name != "--out" &&
            name != "--svg" && name != "--shard")
            return fail("unknown option " + args[i]);
        if (!hasValue) {
            if (i + 1 >= args.size()) return fail(name + " needs a value");
            value = args[++i];
        }
        if (auto read = readValue(o, name, value); !read) return std::unexpected(read.error());
    }
    // Help skips the checks on combinations, so "--help --merge" still gives help, but an unknown
    // option or a bad value has already failed above.
    if (o.help) return o;

    const auto has = [&](std::string_view n) { return std::find(given.begin(), given.end(), n) != given.end(); };
    if (merging) {
        if (o.merge.empty()) return fail("--merge needs the parts' files");
        for (const char* n : {"--shoes", "--seed", "--jobs", "--shard"})
            if (has(n)) return fail(std::string(n) + " belongs to a run, not to --merge");
    }
    // A --shard that gets here belongs to a run, since --merge has refused it above.
    if (o.shardIndex) {
        if (o.format && *o.format != Format::Json)
            return fail("--shard writes the JSON of its part; merge the parts for a table or csv");
        if (o.svg) return fail("--shard writes the JSON of its part; draw the chart with --merge");
    }
    if (o.details) {
        if (o.format && *o.format != Format::Json) return fail("--details goes with --format json only");
        // Fixes the format, so that the default of a table on a terminal cannot apply to a report
        // with details.
        o.format = Format::Json;
    }
    return o;
}

} // namespace orvane::backtest
