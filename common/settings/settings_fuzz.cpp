// The settings file reader over arbitrary file contents: any outcome but a crash is fine, and a file it
// accepts must read back the same after the secrets are added to it.

#include "settings/settings.hpp"

#include "fuzz/fuzz_target.hpp"

#include <cstdlib>

using namespace orvane;

ORVANE_FUZZ_TARGET(settings) {
    static const auto file = [] {
        auto path = fuzz::scratchFolder() / "settings.json";
        ::setenv("ORVANE_SETTINGS", path.c_str(), 1);
        for (const char* name :
             {"ORVANE_API_KEY", "ORVANE_TOKEN_SIGNING_KEY", "ORVANE_START_URL", "ORVANE_BROWSER", "ORVANE_ARCHIVE"})
            ::unsetenv(name);
        return path;
    }();
    fuzz::writeScratchFile(file.filename().string(), fuzz::text(data));
    auto first = settings::loadSettings();
    if (!first) return 0;
    auto created = settings::loadSettingsCreatingSecrets();
    if (!created) return 0; // a configured key too short
    auto again = settings::loadSettings();
    fuzz::require(again.has_value(), "the file written with the secrets reads back");
    fuzz::require(again->apiKey == created->apiKey && again->tokenSigningKey == created->tokenSigningKey,
                  "the secrets read back as written");
    fuzz::require(again->startUrl == first->startUrl && again->browserPath == first->browserPath &&
                      again->archivePath == first->archivePath && again->allowedHosts == first->allowedHosts,
                  "adding the secrets keeps every other member");
    fuzz::require(first->apiKey.empty() || first->apiKey == again->apiKey, "a configured key is kept");
    return 0;
}
