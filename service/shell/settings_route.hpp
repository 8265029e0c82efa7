#pragma once

#include "base/http.hpp"

namespace orvane::shell {

// "/api/settings/tables", keyed: GET answers {"tables": "newest" | "all"}; PUT with such a body sets
// the mode at once for windows opened from then on and keeps it in the settings file. A body that is
// not such an object is refused with 400 and changes nothing.
void tablesSettingHandler(http::ResponseWriter& w, const http::Request& req);

// "/api/settings/<member>", keyed, for every member a client may change (settings::isEditableMember):
// GET answers {"<member>": value}; PUT with such a body checks the value, writes it to the settings
// file atomically with every other member as it is, and answers the value kept. A refused value is
// answered 400 with the reason and changes nothing. A new "startUrl" also sends the browser there.
void settingsHandler(http::ResponseWriter& w, const http::Request& req);

} // namespace orvane::shell
