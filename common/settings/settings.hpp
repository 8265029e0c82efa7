#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The settings that the service and the desktop client share: one JSON file in the per-user config
// folder, each member overridable from the environment.
namespace orvane::settings {

inline constexpr const char* defaultStartUrl = "http://127.0.0.1:8090/";
inline constexpr std::size_t apiKeyLength = 25;
inline constexpr std::size_t tokenSigningKeyLength = 26;
// A configured key shorter than this stops the service's start.
inline constexpr std::size_t minSecretLength = 16;
// Deepest nesting of objects and arrays a settings file may have.
inline constexpr int maxNestingDepth = 64;
inline constexpr std::size_t maxRecentStartUrls = 8;

struct Settings {
    std::string apiKey;          // shared with the client, sent as "X-API-Key"
    std::string tokenSigningKey; // signs administrator tokens
    std::string startUrl;        // the game site's entry page
    // Whether the file or the environment names a start page; when not, the service opens a start
    // page of its own where the player enters one.
    bool startUrlChosen = false;
    // The start pages chosen before, newest first (at most maxRecentStartUrls).
    std::vector<std::string> recentStartUrls;
    std::string browserPath;     // optional: the browser to start
    std::string archivePath;     // optional: the shoe archive's file
    // Host names (or addresses) besides the loopback ones under which the keyed and account routes
    // answer, for a service reached from other machines.
    std::vector<std::string> allowedHosts;
    // Which table windows the service reads: "newest" (the newest window only) or "all".
    std::string tables = "newest";
};

// ORVANE_SETTINGS, else $XDG_CONFIG_HOME/orvane/settings.json, else ~/.config/orvane/settings.json
// (%APPDATA%\orvane\settings.json on Windows).
std::filesystem::path settingsPath();

// Reads the file (a missing file reads as empty) and applies ORVANE_API_KEY, ORVANE_TOKEN_SIGNING_KEY,
// ORVANE_START_URL, ORVANE_BROWSER, ORVANE_ARCHIVE and ORVANE_TABLES. A "tables" other than "newest" or
// "all" is an error. A file that is not a JSON object of texts (and
// "allowedHosts", a list of texts) is an error; it is left as it is. So is one that is not the user's
// own regular file of at most 1 MiB, writable by nobody else (files::readOwnFile).
std::expected<Settings, std::string> loadSettings();

// loadSettings, then any missing secret is generated from a cryptographic random source and stored
// in the file (written atomically, owner-only), keeping every other member of the file. A configured
// key shorter than minSecretLength is an error.
std::expected<Settings, std::string> loadSettingsCreatingSecrets();

// Sets one text member of the settings file (written atomically, owner-only), keeping every other
// member as it is. The file must read as loadSettings reads it.
std::expected<void, std::string> storeSetting(const std::string& key, const std::string& value);

// Sets one member of the settings file to any JSON value (written atomically, owner-only), keeping
// every other member as it is.
std::expected<void, std::string> storeSettingValue(const std::string& key, const nlohmann::json& value);

// Sets "startUrl" and puts it first in "recentStartUrls" in one write; an empty url removes "startUrl",
// so that the next start asks for one again.
std::expected<void, std::string> storeStartUrl(const std::string& url);

// The raw member of the settings file (null when the file or the member is absent).
std::expected<nlohmann::json, std::string> storedSetting(const std::string& key);

// A random text of ASCII letters and digits.
std::string randomToken(std::size_t length);

} // namespace orvane::settings
