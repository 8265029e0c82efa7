#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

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

struct Settings {
    std::string apiKey;          // shared with the client, sent as "X-API-Key"
    std::string tokenSigningKey; // signs administrator tokens
    std::string startUrl;        // the game site's entry page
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

// A random text of ASCII letters and digits.
std::string randomToken(std::size_t length);

} // namespace orvane::settings
