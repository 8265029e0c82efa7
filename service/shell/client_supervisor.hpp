#pragma once

namespace orvane::shell {

// Starts the desktop client beside the service's own program and ties the service's life to it:
// when the client ends, for whatever reason, the service ends with status 0. Returns once the client
// runs and its watcher has started.
void runClient(int port);

} // namespace orvane::shell
