#pragma once

// Between starting a browser and taking one back: the bookkeeping both share.

#include "base/error.hpp"
#include "reader/browser.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvane::cdp {

// The id of the service a profile folder "orvane-chrome-<uid>-<pid>[-<n>]" of this user belongs to;
// none for any other name.
std::optional<int> profileOwnerPid(const std::string& folderName);

// Counts a browser this service did not start among its own, so that the exit step ends it, and
// watches for its end. An error when the service is already ending.
Result<void> adoptBrowser(const std::shared_ptr<Browser>& browser);

// Whether the profile folder's recorded browser still runs (and proves to be that browser).
bool holdsRunningBrowser(const std::filesystem::path& profileDir);

} // namespace orvane::cdp
