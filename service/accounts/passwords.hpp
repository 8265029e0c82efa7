#pragma once

#include "base/error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

// Stored passwords: Argon2id hashes in libsodium's string form ("$argon2id$v=19$m=...").
namespace orvane::accounts {

// Hashes with libsodium's interactive limits (about 64 MiB and a fraction of a second per call).
Result<std::string> hashPassword(std::string_view password);

// Test hook: the cost of the hashes made from now on (libsodium's operations and memory limits).
// Verification always uses the cost written in the hash itself.
struct HashCost {
    unsigned long long operations;
    std::size_t memoryBytes;
};
HashCost interactiveHashCost();
HashCost cheapestHashCost();
void setHashCost(HashCost cost);

// True when a stored password is a hash rather than a password kept in the clear.
bool isPasswordHash(std::string_view stored);

// Checks a password against a stored one: a hash is verified, a clear text is compared in constant
// time. Either way one hash verification runs, so the answer takes as long for a clear text as for
// a hash.
bool verifyPassword(std::string_view stored, std::string_view password);

// Costs what verifyPassword costs and always fails: run when there is nothing to compare against,
// so that an unknown user name takes as long to refuse as a wrong password.
void verifyAgainstNothing(std::string_view password);

} // namespace orvane::accounts
