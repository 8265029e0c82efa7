#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The settings a client reads and changes one member at a time, and the rule each value must follow.
// The service applies them to what it is sent; the dashboard shows the service's answer.
namespace orvane::settings {

struct AlertSettings {
    bool readingStopped = false; // the table stopped being read, and is read again
    bool streak = false;         // a run of streakLength hands of one side
    int streakLength = 6;
    bool pickChanged = false;    // the overall pick turned to the other side
    bool everyHand = false;
    bool sound = false;          // a short sound with each alert
};
inline constexpr int minStreakLength = 2;
inline constexpr int maxStreakLength = 20;

// "startUrl", "browserPath", "tables", "theme" and "alerts"; the secrets and the file paths are not
// among them.
bool isEditableMember(std::string_view member);

// The value to keep for a member, or why the value sent is refused (a sentence for the player).
std::expected<nlohmann::json, std::string> checkMemberValue(std::string_view member, const nlohmann::json& value);

// An http or https address with a host, at most 2,048 characters, with no spaces or control
// characters.
std::expected<std::string, std::string> checkStartUrl(std::string_view text);

// A member's value as the settings file (and the environment) give it now, defaults filled in.
std::expected<nlohmann::json, std::string> currentMemberValue(std::string_view member);

nlohmann::json alertsJson(const AlertSettings& alerts);
// Members missing or of the wrong kind take their defaults.
AlertSettings alertsFromJson(const nlohmann::json& value);

} // namespace orvane::settings
