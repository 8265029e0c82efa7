#pragma once

#include <cstdint>
#include <functional>

namespace orvane::accounts {

// Seconds since 1970-01-01 00:00 UTC, as token issue and expiry see them.
using Clock = std::function<std::int64_t()>;

std::int64_t nowSeconds();

// Test hook: replaces the wall clock until called again with an empty function.
void setClock(Clock clock);

} // namespace orvane::accounts
