#pragma once

// The browser driver: starts Chromium with a fresh profile, and runs actions on its tabs through
// contexts. A context is bound to one target (a tab or window), attaches to it with a flat session
// when its first action runs, and can be ended, which stops its work at once and, when it had
// attached, detaches from the target and closes it.

#include "base/error.hpp"
#include "reader/cdp_connection.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane::cdp {

struct LaunchOptions {
    std::filesystem::path program;
    // Only the tests of the page script run without a window.
    bool headless = false;
    // The service's own browser outlives a crash of the service, so that the player keeps the game
    // window (the next start takes it back); any other ends with the process that started it.
    bool outlivesStarter = false;
};

// A running browser: its process group, its profile folder and the DevTools connection.
struct Browser {
    int pid = 0;
    std::filesystem::path profileDir;
    std::shared_ptr<Connection> connection;
    std::shared_ptr<std::atomic<bool>> exited; // set once the process has ended and was reaped
    // Where its DevTools endpoint listens: kept so that a later service can find the browser again.
    unsigned short port = 0;
    std::string endpointPath;
};

// What a service keeps beside the browser's profile so that, should it be killed outright, the next
// start can take the browser back with the player's windows: the browser's process id, the program
// file it runs, its DevTools endpoint, the tab the service drives and the window it read last.
struct BrowserRecord {
    int pid = 0;
    std::filesystem::path program;
    unsigned short port = 0;
    std::string endpointPath;
    std::string firstTab;
    std::string lastWindow;

    bool operator==(const BrowserRecord&) const = default;
};

// The record's file inside the profile folder, and its text form (one item a line).
inline constexpr const char* browserRecordName = "orvane-browser";
std::string recordText(const BrowserRecord& record);
Result<BrowserRecord> parseRecord(std::string_view text);

// Writes (replaces) the record of a running browser; a failure is logged and leaves the browser
// as it is, only not to be taken back.
void recordBrowser(const Browser& browser, const std::string& firstTab, const std::string& lastWindow);

// A browser a killed service left running: its record and its connection, once it was found to be
// the same browser (alive, this user's, the recorded program with this profile) and answering.
struct ReclaimedBrowser {
    std::shared_ptr<Browser> browser;
    BrowserRecord record;
};

// Looks for browsers that services of this user left running when they were killed: takes back the
// newest one that proves to be the recorded browser and answers on its endpoint, and ends the others
// that prove to be such browsers (removing their profiles). A process that does not prove to be the
// recorded browser (another program, another user's, an id since reused) is never touched. None
// when there is nothing to take back.
std::optional<ReclaimedBrowser> reclaimBrowser(std::stop_token stop);

// The browser to start: the configured path when given, else the usual installed names.
Result<std::filesystem::path> findBrowser(const std::string& configuredPath);

// The command-line switches for a start with the given profile folder.
std::vector<std::string> launchSwitches(const std::filesystem::path& profileDir, bool headless);

// Starts the browser with a new profile folder "orvane-chrome-<uid>-<pid>" under the temporary folder (also the browser's own
// TMPDIR where the path allows, so that what it puts there goes with the profile), waits for its DevTools
// endpoint and connects. Target discovery is on, so the browser's target events arrive with an
// empty session id.
Result<std::shared_ptr<Browser>> launchBrowser(const LaunchOptions& options, std::stop_token stop);

// Ends the browser's whole process group at once, reaps it and removes its profile folder.
void killBrowser(Browser& browser);

// Removes the profile folders that services of this user left in the temporary folder when they were
// killed outright: those whose process id names no running process, unless the browser recorded in
// one still runs (reclaimBrowser takes it back or ends it).
void sweepStaleProfiles();

// Kills every browser started here and not killed yet, and starts none from then on: the service's
// exit step, so that no browser and no profile folder outlives the service.
void endAllBrowsers();

struct ContextState;
using Context = std::shared_ptr<ContextState>;

// A context for the browser's first tab: the tab `preferred` names when the browser still has it.
Result<Context> firstTabContext(const std::shared_ptr<Browser>& browser, std::stop_token stop,
                                const std::string& preferred = {});
// A context bound to an existing target, ended with its parent as well.
Context targetContext(const Context& parent, const std::string& targetId);

// Ends the context: its running and later actions fail with "context canceled". If it had attached,
// detaching from the target and closing it follow, each given at most one second; they run on their
// own thread, so this returns at once.
void cancel(const Context& context);
// The same, and the target is closed also when the context never attached to it.
void cancelAndClose(const Context& context);
// Ends the context and detaches from its target, which stays open: a tab read for a while and kept.
void release(const Context& context);
std::stop_token stopToken(const Context& context);
const std::string& targetId(const Context& context);

// Waits for the duration; false when the context ended first.
bool sleepFor(const Context& context, std::chrono::milliseconds duration);

// Navigates the tab's main frame and waits for the page's load (or a navigation within the page).
// A navigation error or a failed main document is "page load error <browser's error text>".
Result<void> navigate(const Context& context, const std::string& url);

// Waits without a time limit until an element matching the selector is in the document (asked in the
// service's world).
Result<void> waitReady(const Context& context, const std::string& selector);

// Where an expression runs in the tab's main frame. The page's world is the page's own: its code can
// replace any global the expression calls (JSON, Array.prototype, document.querySelector) and so shape
// the answer. The service's own world shares the document with the page but none of its globals; it is
// made on first use and again when a navigation took it away with its document. Whatever the service
// reads from a page runs there; the page's world is for tests that act as the page.
enum class World { page, service };
inline constexpr const char* serviceWorldName = "orvane-service";

// Runs an expression in the tab's main frame and returns its value. An exception in the page is an
// error, and so is no answer within evaluateTimeLimit ("context deadline exceeded"): a page can hold
// an answer back, or make it too large to be taken.
inline constexpr std::chrono::seconds evaluateTimeLimit{10};
Result<nlohmann::json> evaluate(const Context& context, const std::string& expression, World world = World::page);
// The value of a Runtime.evaluate reply returned by value; an exception in the page is an error.
Result<nlohmann::json> evaluationValue(const nlohmann::json& reply);
Result<bool> evaluateBool(const Context& context, const std::string& expression, World world = World::page);
Result<std::string> evaluateString(const Context& context, const std::string& expression, World world = World::page);
using TextRecord = std::map<std::string, std::string>;
// A record's text under `key`; empty when the page gave none.
inline std::string textField(const TextRecord& record, const char* key) {
    auto it = record.find(key);
    return it == record.end() ? std::string() : it->second;
}
Result<std::vector<TextRecord>> evaluateRecords(const Context& context, const std::string& expression,
                                                World world = World::page);
// A list of records whose members are all texts (null members are left out), as a page returns it.
Result<std::vector<TextRecord>> textRecords(const nlohmann::json& value);

// The context's flat session, attaching when it has not yet; and the browser's connection, for
// commands on the sessions of the target's frames.
Result<std::string> sessionOf(const Context& context);
const std::shared_ptr<Connection>& connectionOf(const Context& context);

// Every DevTools event that reaches the tab (for the first tab: also the browser's target events)
// goes to the handler in order, for as long as the browser runs.
Result<void> listen(const Context& context, EventHandler handler);

} // namespace orvane::cdp
