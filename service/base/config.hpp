#pragma once

#include <string>
#include <vector>

namespace orvane {

// Where the browser goes when no start page is chosen: the service's own page, on its own port.
inline constexpr int ownStartPagePort = 8081;
inline constexpr const char* ownStartPagePath = "/start";

// The service's settings as read at start-up; set once before any task starts, read-only afterwards.
struct ServiceConfig {
    std::string apiKey;          // shared with the client; never logged
    std::string tokenSigningKey; // signs administrator tokens; never logged
    std::string startUrl;        // the game site's entry page
    std::string browserPath;     // empty: search the usual places
    std::string archivePath = {}; // empty: the user's data folder
    std::vector<std::string> allowedHosts = {}; // Host names answered besides the loopback ones
    bool startUrlChosen = true; // false: the browser opens the service's own start page instead
};

const ServiceConfig& config();
void setConfig(ServiceConfig value);

} // namespace orvane
