// The account files over arbitrary contents: "users.json" and "admin.json" readers return a list or an
// error, never a crash, and a list read is written back by the store's own layout to the same list.

#include "accounts/account_store.hpp"

#include "fuzz/fuzz_target.hpp"

using namespace orvane;
using namespace orvane::accounts;

ORVANE_FUZZ_TARGET(users) {
    const auto file = fuzz::writeScratchFile("users.json", fuzz::text(data));
    (void)loadAdminCredentials(file);

    std::lock_guard lock(storeMu);
    auto loaded = loadUsers(file);
    if (!loaded) return 0;
    const auto again = loadUsers(fuzz::writeScratchFile("users-again.json", encodeUsers(loaded->users)));
    fuzz::require(again.has_value(), "a list written by the store reads back");
    fuzz::require(again->users.size() == loaded->users.size(), "every account reads back");
    for (std::size_t i = 0; i < again->users.size(); ++i) {
        const User& a = loaded->users[i];
        const User& b = again->users[i];
        fuzz::require(a.ID == b.ID && a.Username == b.Username && a.Password == b.Password,
                      "an account reads back as it was");
    }
    return 0;
}
