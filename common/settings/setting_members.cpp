/*
 * Checks new values for the editable settings and reads back the current ones, both as JSON. A new
 * value goes through checkMemberValue, which picks the check for its member and returns either the
 * value to keep or a message saying what is wrong. Checking is strict, while reading back is
 * lenient: a stored theme or alert that cannot be used gives way to a default. The alerts pass
 * through AlertSettings in both directions, so they come out with the same full set of members.
 */
#include "setting_members.hpp"

#include "settings.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace orvane::settings {

namespace {

constexpr std::size_t maxUrlLength = 2048;

// A name added here also needs a branch in checkMemberValue and in currentMemberValue, which
// otherwise answer that there is no such setting.
constexpr std::array<std::string_view, 5> editable{"startUrl", "browserPath", "tables", "theme", "alerts"};

std::expected<nlohmann::json, std::string> checkBrowserPath(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected("the browser must be given as a path");
    const auto text = value.get<std::string>();
    // Empty: the usual places are searched at each start.
    if (text.empty()) return nlohmann::json("");
    const std::filesystem::path path(text);
    if (!path.is_absolute()) return std::unexpected("the browser's path must be absolute");
    // With an error code, a path that cannot be examined becomes a message to the caller and not
    // an exception. Links are followed, so a link to a regular file is accepted.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return std::unexpected("no program is at " + text);
    using std::filesystem::perms;
    // One execute bit is enough, whether for owner, group or others; it need not be the one that
    // applies to this process.
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) == perms::none)
        return std::unexpected(text + " is not a program");
    return nlohmann::json(text);
}

// The first bad member refuses the whole object, so no part of a faulty request is taken over.
std::expected<nlohmann::json, std::string> checkAlerts(const nlohmann::json& value) {
    if (!value.is_object()) return std::unexpected("the alerts must be an object");
    const AlertSettings defaults;
    for (const auto& [name, member] : value.items()) {
        if (name == "streakLength") {
            if (!member.is_number_integer() || member.get<long long>() < minStreakLength ||
                member.get<long long>() > maxStreakLength)
                return std::unexpected("the streak length must be a whole number from " +
                                       std::to_string(minStreakLength) + " to " + std::to_string(maxStreakLength));
            continue;
        }
        // The known names come from alertsJson itself, so a new alert has to be listed there
        // before it is accepted here.
        if (!alertsJson(defaults).contains(name)) return std::unexpected("there is no alert \"" + name + "\"");
        if (!member.is_boolean()) return std::unexpected("the alert \"" + name + "\" must be true or false");
    }
    // Members left out are filled with the defaults, not with what is stored: an object holding
    // just "sound" comes back with all six members.
    return alertsJson(alertsFromJson(value));
}

} // namespace

bool isEditableMember(std::string_view member) {
    return std::find(editable.begin(), editable.end(), member) != editable.end();
}

std::expected<std::string, std::string> checkStartUrl(std::string_view text) {
    if (text.size() > maxUrlLength) return std::unexpected("the address is longer than 2048 characters");
    // The bytes are taken as unsigned because a signed char would make those from 0x80 up
    // negative, and they would count as control characters.
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
        return std::unexpected("the address holds spaces or control characters");
    // An absolute address is required, so a bare host name without a scheme fails here.
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return std::unexpected("the address must begin with http:// or https://");
    const auto scheme = parsed->scheme_id();
    if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https)
        return std::unexpected("the address must begin with http:// or https://");
    if (!parsed->has_authority() || parsed->encoded_host().empty())
        return std::unexpected("the address must name a host");
    return std::string(text);
}

// Callers should keep the returned value and not their input, since alerts come back completed.
std::expected<nlohmann::json, std::string> checkMemberValue(std::string_view member, const nlohmann::json& value) {
    if (member == "startUrl") {
        if (!value.is_string()) return std::unexpected("the address must be a text");
        // Empty: no start page is chosen, and the next start asks for one.
        if (value.get<std::string>().empty()) return nlohmann::json("");
        auto url = checkStartUrl(value.get<std::string>());
        if (!url) return std::unexpected(url.error());
        return nlohmann::json(*url);
    }
    if (member == "browserPath") return checkBrowserPath(value);
    if (member == "tables") {
        if (value.is_string() && (value == "newest" || value == "all")) return value;
        return std::unexpected("the reading mode must be \"newest\" or \"all\"");
    }
    if (member == "theme") {
        if (value.is_string() && (value == "light" || value == "dark")) return value;
        return std::unexpected("the theme must be \"light\" or \"dark\"");
    }
    if (member == "alerts") return checkAlerts(value);
    return std::unexpected("there is no such setting");
}

nlohmann::json alertsJson(const AlertSettings& alerts) {
    return {{"readingStopped", alerts.readingStopped}, {"streak", alerts.streak},
            {"streakLength", alerts.streakLength},     {"pickChanged", alerts.pickChanged},
            {"everyHand", alerts.everyHand},           {"sound", alerts.sound}};
}

// Never fails: a missing or mistyped member keeps its default while the others are still read. A
// streak length outside the limits is likewise passed over, not moved to the nearest limit.
AlertSettings alertsFromJson(const nlohmann::json& value) {
    AlertSettings alerts;
    if (!value.is_object()) return alerts;
    auto flag = [&](const char* name, bool& target) {
        if (auto it = value.find(name); it != value.end() && it->is_boolean()) target = it->get<bool>();
    };
    flag("readingStopped", alerts.readingStopped);
    flag("streak", alerts.streak);
    flag("pickChanged", alerts.pickChanged);
    flag("everyHand", alerts.everyHand);
    flag("sound", alerts.sound);
    if (auto it = value.find("streakLength"); it != value.end() && it->is_number_integer()) {
        // Compared as long long before narrowing, so a number too large for int cannot wrap into
        // the permitted range.
        const auto length = it->get<long long>();
        if (length >= minStreakLength && length <= maxStreakLength) alerts.streakLength = static_cast<int>(length);
    }
    return alerts;
}

std::expected<nlohmann::json, std::string> currentMemberValue(std::string_view member) {
    auto loaded = loadSettings();
    if (!loaded) return std::unexpected(loaded.error());
    // An address that was not chosen is reported as empty, even if the loaded settings hold one.
    if (member == "startUrl") return nlohmann::json(loaded->startUrlChosen ? loaded->startUrl : std::string());
    if (member == "browserPath") return nlohmann::json(loaded->browserPath);
    if (member == "tables") return nlohmann::json(loaded->tables);
    // The theme and the alerts are read as raw stored JSON, so their fallbacks are applied below.
    auto stored = storedSetting(std::string(member));
    if (!stored) return std::unexpected(stored.error());
    if (member == "theme") {
        if (stored->is_string() && (*stored == "light" || *stored == "dark")) return *stored;
        return nlohmann::json("light");
    }
    if (member == "alerts") return alertsJson(alertsFromJson(*stored));
    return std::unexpected("there is no such setting");
}

} // namespace orvane::settings
