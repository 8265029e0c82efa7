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
