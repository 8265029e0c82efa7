#pragma once

#include <string>
#include <vector>

namespace orvane {

// The service's settings as read at start-up; set once before any task starts, read-only afterwards.
struct ServiceConfig {
    std::string apiKey;          // shared with the client; never logged
    std::string tokenSigningKey; // signs administrator tokens; never logged
    std::string startUrl;        // the game site's entry page
    std::string browserPath;     // empty: search the usual places
    std::string archivePath = {}; // empty: the user's data folder
    std::vector<std::string> allowedHosts = {}; // Host names answered besides the loopback ones
};

const ServiceConfig& config();
void setConfig(ServiceConfig value);

} // namespace orvane
