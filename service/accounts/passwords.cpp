#include "passwords.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <mutex>
#include <semaphore>
#include <thread>

#include <sodium.h>

namespace orvane::accounts {

namespace {

constexpr std::string_view hashPrefix = "$argon2";

// Each hash or verification holds 64 MiB for its duration; with one thread per connection, a burst
// of logins must queue here rather than allocate without bound.
std::counting_semaphore<> hashSlots(std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 1, 8));

class HashSlot {
public:
    HashSlot() { hashSlots.acquire(); }
    ~HashSlot() { hashSlots.release(); }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;
};

std::mutex costMu;
HashCost currentCost = interactiveHashCost(); // guarded by costMu

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool verifyHash(const std::string& hash, std::string_view password) {
    if (!sodiumReady()) return false;
    HashSlot slot;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// A hash of a random password, made once with the current limits, so verifying against it costs
// what verifying a real account costs.
const std::string& nothingHash() {
    static const std::string hash = [] {
        std::string password(32, '\0');
        if (sodiumReady()) randombytes_buf(password.data(), password.size());
        return hashPassword(password).value_or(std::string());
    }();
    return hash;
}

} // namespace

HashCost interactiveHashCost() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}
HashCost cheapestHashCost() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

void setHashCost(HashCost cost) {
    std::lock_guard lock(costMu);
    currentCost = cost;
}

Result<std::string> hashPassword(std::string_view password) {
    if (!sodiumReady()) return fail("password hashing is unavailable: libsodium did not start");
    HashCost cost;
    {
        std::lock_guard lock(costMu);
        cost = currentCost;
    }
    char out[crypto_pwhash_STRBYTES];
    HashSlot slot;
    if (crypto_pwhash_str(out, password.data(), password.size(), cost.operations, cost.memoryBytes) != 0)
        return fail("password hashing failed: out of memory");
    return std::string(out);
}

bool isPasswordHash(std::string_view stored) {
    return stored.starts_with(hashPrefix);
}

bool verifyPassword(std::string_view stored, std::string_view password) {
    if (isPasswordHash(stored)) return verifyHash(std::string(stored), password);
    verifyAgainstNothing(password);
    return text::constantTimeEquals(stored, password);
}

void verifyAgainstNothing(std::string_view password) {
    (void)verifyHash(nothingHash(), password);
}

} // namespace orvane::accounts
