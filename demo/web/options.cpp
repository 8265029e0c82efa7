/*
 * Turns the command line into an Options value, or into an error for the first word it cannot
 * accept. parseOptions walks the words once from left to right, so a repeated option keeps its
 * last value, and hands origin values to parseOrigin. The check that spans two options and the
 * random seed wait until the loop has ended, because options may come in any order.
 */
#include "options.hpp"
#include "pages.hpp"

#include "base/command_line.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

namespace orvane::demo {

std::optional<Origin> parseOrigin(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) return std::nullopt;
    url.remove_prefix(scheme.size());
    // Only one slash is dropped; a path such as "/x" stays in the port text and fails the digit
    // check.
    if (url.ends_with('/')) url.remove_suffix(1);
    const auto colon = url.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(0, colon);
    // Keeps out signs, spaces and empty text, whatever parseInt64 itself would accept.
    const auto digitsOnly = [](std::string_view t) {
        return !t.empty() && t.find_first_not_of("0123456789") == t.npos;
    };
    if (!digitsOnly(url.substr(colon + 1))) return std::nullopt;
    const auto port = text::parseInt64(url.substr(colon + 1));
    if (!port || *port < 0 || *port > 65535) return std::nullopt;
    // Four numbers from 0 to 255, the first 127: the site serves the loopback network only.
    int parts = 0;
    std::size_t at = 0;
    // The bound includes host.size() so that a dot at the end still yields one more, empty part,
    // which is refused: "127.0.0.1." has size 10 and gets a last round at 10. Without a dot at the
    // end, `at` becomes size + 1 and the loop stops.
    while (at <= host.size()) {
        const auto dot = std::min(host.find('.', at), host.size());
        const auto part = text::parseInt64(host.substr(at, dot - at));
        if (!digitsOnly(host.substr(at, dot - at)) || !part || *part < 0 || *part > 255 || dot == at ||
            (parts == 0 && *part != 127))
            return std::nullopt;
        ++parts;
        at = dot + 1;
    }
    // Short forms such as "127.1" pass the loop with two parts and are refused here.
    if (parts != 4) return std::nullopt;
    return Origin{std::string(host), static_cast<unsigned short>(*port)};
}

Result<Options> parseOptions(const std::vector<std::string>& args) {
    Options options;
    // A flag of its own, since "--seed 0" equals the default value yet must not be replaced by a
    // random seed.
    bool seeded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const cli::OptionWord word = cli::splitOptionWord(args[i]);
        const std::string& name = word.name;
        const bool hasValue = word.value.has_value();
        std::string value = word.value.value_or("");
        // Parsing goes on after help, so a bad word later on still gives an error.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        // Checked before a value is taken, so an unknown last word is reported as unknown, not as
        // lacking a value. It also lets the final else below stand for --seed.
        if (name != "--port" && name != "--interval" && name != "--seed" && name != "--game-origin" &&
            name != "--launcher-origin" && name != "--open-tables" && name != "--skin")
            return fail("unknown option " + args[i]);
        // Tests presence, not emptiness: an attached empty value does not swallow the next word.
        if (!hasValue) {
            if (i + 1 >= args.size()) return fail(name + " needs a value");
            value = args[++i];
        }
        if (name == "--port") {
            const auto port = text::parseInt64(value);
            if (!port || *port < 0 || *port > 65535)
                return fail("--port must be a number from 0 to 65535, not " + value);
            options.port = static_cast<unsigned short>(*port);
        } else if (name == "--interval") {
            double seconds = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // from_chars stops at the first character it cannot use, so "5s" is caught by `end`.
            // It also reads "nan", which would slip through both range comparisons without
            // isfinite.
            if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds) || seconds < 0.05 ||
                seconds > 3600)
                return fail("--interval must be a number of seconds from 0.05 to 3600, not " + value);
            options.interval = std::chrono::milliseconds(std::llround(seconds * 1000));
        } else if (name == "--open-tables") {
            const auto count = text::parseInt64(value);
            if (!count || *count < 1 || *count > maxOpenTables)
                return fail("--open-tables must be a number from 1 to " + std::to_string(maxOpenTables) + ", not " +
                            value);
            options.openTables = static_cast<int>(*count);
        } else if (name == "--skin") {
            // skinFromName takes empty text for the main board, so emptiness is refused
            // separately.
            if (value.empty() || !skinFromName(value)) return fail("--skin must be one of " + std::string(skinNames) + ", not " + value);
            options.skin = value;
        } else if (name == "--game-origin" || name == "--launcher-origin") {
            auto origin = parseOrigin(value);
            if (!origin)
                return fail(name + " must be http://127.x.x.x:PORT (a loopback address and a port), not " + value);
            (name == "--game-origin" ? options.gameOrigin : options.launcherOrigin) = *origin;
        } else {
            const auto seed = cli::parseWholeNumber(value);
            if (!seed) return fail("--seed must be a whole number from 0 to 18446744073709551615, not " + value);
            options.seed = *seed;
            seeded = true;
        }
    }
    if (options.launcherOrigin && !options.gameOrigin) return fail("--launcher-origin needs --game-origin");
    // The first draw is widened before the shift, as shifting a 32-bit value by 32 is undefined;
    // the two draws fill the upper and lower halves.
    if (!seeded) options.seed = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    return options;
}

} // namespace orvane::demo
