/*
 * Checks a request's header against the key held in the process-wide settings.
 */
#include "base/api_key.hpp"

#include "base/config.hpp"
#include "base/text.hpp"

namespace orvane {

bool hasApiKey(const http::Request& req) {
    const auto key = req.headers.get("X-API-Key");
    // Without the emptiness test, an empty header would match an unset key.
    return key && !config().apiKey.empty() && text::constantTimeEquals(*key, config().apiKey);
}

} // namespace orvane
