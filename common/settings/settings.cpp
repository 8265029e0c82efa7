/*
 * Turns one JSON file and a handful of environment variables into a Settings value, and writes
 * single members back. Loading goes from settingsPath through readFile to fromDocument, which lays
 * the environment over the file. The store functions take the same first two steps, change the
 * parsed document and hand it to writeAtomically, so members unknown to this code survive in their
 * old order. Nothing is cached between calls: each load or store reads the file anew.
 */
#include "settings.hpp"

#include "files/own_file.hpp"
#include "jsontext/parse_error.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>
#include <sodium.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane::settings {

namespace {

using ordered = nlohmann::ordered_json;

// An unset variable and an empty one both come back as an empty text, which the callers take as
// "not given".
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

struct FileState {
    bool exists = false;
    ordered document = ordered::object();
};

// Three outcomes: an error for a file that may not be read or does not parse, an empty object for
// no file, else the parsed document. Callers can therefore look up and assign members without
// asking whether a file was there.
std::expected<FileState, std::string> readFile(const std::filesystem::path& path) {
    FileState state;
    auto content = files::readOwnFile(path, files::maxSettingsBytes);
    if (!content) return std::unexpected("settings file " + content.error());
    if (!*content) return state;
    state.exists = true;
    // Reading and writing the document back recurse once per level; a file nested thousands deep
    // would end the program on a stack overflow.
    struct TooDeep {};
    // The outermost object arrives with depth 0, so with a limit of 64 the levels 0 to 63 pass and
    // the 65th opening bracket throws. Returning false instead would drop the nested value
    // silently, and the next store would then lose it from the file.
    auto limitDepth = [](int depth, ordered::parse_event_t event, ordered&) {
        if ((event == ordered::parse_event_t::object_start || event == ordered::parse_event_t::array_start) &&
            depth >= maxNestingDepth)
            throw TooDeep{};
        return true;
    };
    try {
        // TooDeep does not derive from std::exception, so it needs its own catch to be told apart
        // from a syntax error.
        state.document = ordered::parse(**content, limitDepth);
    } catch (const TooDeep&) {
        return std::unexpected("settings file " + path.string() + " nests deeper than " +
                               std::to_string(maxNestingDepth) + " levels");
    } catch (const std::exception& e) {
        return std::unexpected("settings file " + path.string() + " is not valid JSON: " + jsontext::parseErrorText(e));
    }
    if (!state.document.is_object())
        return std::unexpected("settings file " + path.string() + " must hold a JSON object");
    return state;
}

// Absent and null both read as an empty text; another kind of value is an error, not converted.
std::expected<std::string, std::string> member(const ordered& doc, const char* key,
                                               const std::filesystem::path& path) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return std::string();
    if (!it->is_string())
        return std::unexpected("settings file " + path.string() + ": \"" + key + "\" must be a text");
    return it->get<std::string>();
}

std::expected<Settings, std::string> fromDocument(const ordered& doc, const std::filesystem::path& path) {
    Settings s;
    struct Field {
        const char* key;
        const char* envName;
        std::string Settings::*target;
    };
    const Field fields[] = {{"apiKey", "ORVANE_API_KEY", &Settings::apiKey},
                            {"tokenSigningKey", "ORVANE_TOKEN_SIGNING_KEY", &Settings::tokenSigningKey},
                            {"startUrl", "ORVANE_START_URL", &Settings::startUrl},
                            {"browserPath", "ORVANE_BROWSER", &Settings::browserPath},
                            {"archivePath", "ORVANE_ARCHIVE", &Settings::archivePath},
                            {"tables", "ORVANE_TABLES", &Settings::tables}};
    for (const auto& f : fields) {
        // The file's member is checked before the environment is looked at, so a member of the
        // wrong kind is an error even when a variable would override it.
        auto value = member(doc, f.key, path);
        if (!value) return std::unexpected(value.error());
        std::string fromEnv = env(f.envName);
        s.*f.target = fromEnv.empty() ? *value : fromEnv;
    }
    // Must come before the default is filled in, after which startUrl is never empty.
    s.startUrlChosen = !s.startUrl.empty();
    if (s.startUrl.empty()) s.startUrl = defaultStartUrl;
    // Only a list the service itself keeps; anything else there is passed over rather than stopping a start.
    if (auto recent = doc.find("recentStartUrls"); recent != doc.end() && recent->is_array())
        for (const auto& url : *recent)
            if (url.is_string() && !url.get<std::string>().empty() && s.recentStartUrls.size() < maxRecentStartUrls)
                s.recentStartUrls.push_back(url.get<std::string>());
    if (s.tables.empty()) s.tables = "newest";
    // Checked after the merge, so a value from ORVANE_TABLES is held to the same rule as one from
    // the file.
    if (s.tables != "newest" && s.tables != "all")
        return std::unexpected("settings: \"tables\" must be \"newest\" or \"all\", not \"" + s.tables + "\"");
    if (auto hosts = doc.find("allowedHosts"); hosts != doc.end() && !hosts->is_null()) {
        if (!hosts->is_array())
            return std::unexpected("settings file " + path.string() + ": \"allowedHosts\" must be a list of texts");
        for (const auto& host : *hosts) {
            if (!host.is_string() || host.get<std::string>().empty())
                return std::unexpected("settings file " + path.string() +
                                       ": \"allowedHosts\" must be a list of texts");
            s.allowedHosts.push_back(host.get<std::string>());
        }
    }
    return s;
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old content or the new, not half of it. The same folder keeps both on one file
// system, which rename needs.
std::expected<void, std::string> writeAtomically(const std::filesystem::path& path, const std::string& content) {
    std::error_code ec;
    // A failure here is not reported at once: the temporary file then cannot be created, and that
    // gives the error.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::path temp = path;
    temp += ".tmp-" + randomToken(8);
#ifndef _WIN32
    // O_EXCL and O_NOFOLLOW refuse a name that already exists, links included. Mode 0600 applies
    // from creation, so the secrets are at no moment readable by other users.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected("cannot write settings file " + path.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; EINTR
    // without progress is simply tried again.
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept before close and unlink, which may overwrite errno.
            int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected("cannot write settings file " + path.string() + ": " + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a power loss could leave the final name
    // on an incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return std::unexpected("cannot write settings file " + path.string());
    }
#else
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush()) return std::unexpected("cannot write settings file " + path.string());
    }
#endif
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp);
        return std::unexpected("cannot replace settings file " + path.string() + ": " + ec.message());
    }
    return {};
}

} // namespace

std::filesystem::path settingsPath() {
    if (auto p = env("ORVANE_SETTINGS"); !p.empty()) return p;
#ifdef _WIN32
    if (auto appdata = env("APPDATA"); !appdata.empty())
        return std::filesystem::path(appdata) / "orvane" / "settings.json";
#endif
    if (auto xdg = env("XDG_CONFIG_HOME"); !xdg.empty()) return std::filesystem::path(xdg) / "orvane" / "settings.json";
    return std::filesystem::path(env("HOME")) / ".config" / "orvane" / "settings.json";
}

std::string randomToken(std::size_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // sodium_init may be called repeatedly: it returns 1 when already done and a negative number
    // only on failure.
    if (sodium_init() < 0) std::abort(); // no secure random source: nothing safe can be generated
    std::string out;
    out.reserve(length);
    // sizeof counts the closing zero byte, so 63 - 1 gives 62 characters and indexes 0 to 61.
    // randombytes_uniform picks them without the bias a plain remainder would bring.
    for (std::size_t i = 0; i < length; ++i) out += alphabet[randombytes_uniform(sizeof alphabet - 1)];
    return out;
}

std::expected<Settings, std::string> loadSettings() {
    auto path = settingsPath();
    auto file = readFile(path);
    if (!file) return std::unexpected(file.error());
    return fromDocument(file->document, path);
}

std::expected<void, std::string> storeSetting(const std::string& key, const std::string& value) {
    auto path = settingsPath();
    auto file = readFile(path);
    if (!file) return std::unexpected(file.error());
    file->document[key] = value;
    return writeAtomically(path, file->document.dump(2) + "\n");
}

std::expected<void, std::string> storeSettingValue(const std::string& key, const nlohmann::json& value) {
    auto path = settingsPath();
    auto file = readFile(path);
    if (!file) return std::unexpected(file.error());
    // The two JSON types differ in how they hold objects, so the value crosses over as text.
    file->document[key] = ordered::parse(value.dump());
    return writeAtomically(path, file->document.dump(2) + "\n");
}

std::expected<void, std::string> storeStartUrl(const std::string& url) {
    auto path = settingsPath();
    auto file = readFile(path);
    if (!file) return std::unexpected(file.error());
    auto& doc = file->document;
    if (url.empty()) {
        doc.erase("startUrl");
        return writeAtomically(path, doc.dump(2) + "\n");
    }
    doc["startUrl"] = url;
    // The new address goes first and its older copy is skipped, so choosing a known site moves it
    // to the front. With eight others stored, the last one falls off.
    ordered recent = ordered::array({url});
    if (auto before = doc.find("recentStartUrls"); before != doc.end() && before->is_array())
        for (const auto& old : *before)
            if (old.is_string() && !old.get<std::string>().empty() && old.get<std::string>() != url &&
                recent.size() < maxRecentStartUrls)
                recent.push_back(old);
    doc["recentStartUrls"] = std::move(recent);
    return writeAtomically(path, doc.dump(2) + "\n");
}

// Looks at the file alone: neither environment nor defaults are applied, and a stored null cannot
// be told from an absent member.
std::expected<nlohmann::json, std::string> storedSetting(const std::string& key) {
    auto path = settingsPath();
    auto file = readFile(path);
    if (!file) return std::unexpected(file.error());
    auto it = file->document.find(key);
    if (it == file->document.end()) return nlohmann::json();
    return nlohmann::json::parse(it->dump());
}

std::expected<Settings, std::string> loadSettingsCreatingSecrets() {
    auto path = settingsPath();
    auto file = readFile(path);
    if (!file) return std::unexpected(file.error());
    auto settings = fromDocument(file->document, path);
    if (!settings) return settings;

    bool changed = false;
    // The merged value is tested, so a key given by the environment is neither replaced nor copied
    // into the file.
    if (settings->apiKey.empty()) {
        settings->apiKey = randomToken(apiKeyLength);
        file->document["apiKey"] = settings->apiKey;
        changed = true;
    }
    if (settings->tokenSigningKey.empty()) {
        settings->tokenSigningKey = randomToken(tokenSigningKeyLength);
        file->document["tokenSigningKey"] = settings->tokenSigningKey;
        changed = true;
    }
    // A short key can be guessed; one given by hand must be at least as long as a strong password.
    for (auto [name, value] : {std::pair{"apiKey", &settings->apiKey}, std::pair{"tokenSigningKey", &settings->tokenSigningKey}})
        if (value->size() < minSecretLength)
            return std::unexpected("settings file " + path.string() + ": \"" + name + "\" is shorter than " +
                                   std::to_string(minSecretLength) + " characters");
    // Comes after the length check, so a refused key leaves the file untouched even if the other
    // key was just generated. With both keys present nothing is written.
    if (changed) {
        auto written = writeAtomically(path, file->document.dump(2) + "\n");
        if (!written) return std::unexpected(written.error());
    }
    return settings;
}

} // namespace orvane::settings
