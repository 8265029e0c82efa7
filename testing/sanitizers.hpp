#pragma once

// ORVANE_ADDRESS_SANITIZER is defined in builds instrumented by the address sanitizer, whose runtime
// keeps freed memory aside and opens descriptors of its own: checks of the resident size or of a
// descriptor limit only hold in a plain build. g++ announces the sanitizer with a macro, clang
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_ADDRESS_SANITIZER 1
#endif
#endif

#include <cstddef>

namespace orvane::test {

// The rounds of a long statistical or flooding test: all of them in a plain build, a tenth under the
// address sanitizer, which is there to check memory, not figures, and runs every round several times
// slower. The fewer rounds still take every path the test takes.
constexpr std::size_t roundsUnderSanitizer(std::size_t rounds) {
#if defined(ORVANE_ADDRESS_SANITIZER)
    return rounds / 10;
#else
    return rounds;
#endif
}

} // namespace orvane::test
