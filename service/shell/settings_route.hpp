#pragma once

#include "base/http.hpp"

namespace orvane::shell {

// "/api/settings/tables", keyed: GET answers {"tables": "newest" | "all"}; PUT with such a body sets
// the mode at once for windows opened from then on and keeps it in the settings file. A body that is
// not such an object is refused with 400 and changes nothing.
void tablesSettingHandler(http::ResponseWriter& w, const http::Request& req);

} // namespace orvane::shell
