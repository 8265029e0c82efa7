#include "options.hpp"

#include "base/command_line.hpp"
#include "base/text.hpp"

#include <charconv>
#include <cmath>
#include <random>

namespace orvane::demo {

Result<Options> parseOptions(const std::vector<std::string>& args) {
    Options options;
    bool seeded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const cli::OptionWord word = cli::splitOptionWord(args[i]);
        const std::string& name = word.name;
        const bool hasValue = word.value.has_value();
        std::string value = word.value.value_or("");
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name != "--port" && name != "--interval" && name != "--seed") return fail("unknown option " + args[i]);
        if (!hasValue) {
            if (i + 1 >= args.size()) return fail(name + " needs a value");
            value = args[++i];
        }
        if (name == "--port") {
            const auto port = text::parseInt64(value);
            if (!port || *port < 0 || *port > 65535) return fail("--port must be a number from 0 to 65535, not " + value);
            options.port = static_cast<unsigned short>(*port);
        } else if (name == "--interval") {
            double seconds = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds) || seconds < 0.05 ||
                seconds > 3600)
                return fail("--interval must be a number of seconds from 0.05 to 3600, not " + value);
            options.interval = std::chrono::milliseconds(std::llround(seconds * 1000));
        } else {
            const auto seed = cli::parseWholeNumber(value);
            if (!seed) return fail("--seed must be a whole number from 0 to 18446744073709551615, not " + value);
            options.seed = *seed;
            seeded = true;
        }
    }
    if (!seeded) options.seed = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    return options;
}

} // namespace orvane::demo
