#pragma once

// A screen capture as the reader analyses it: 8-bit RGB rows, top to bottom, decoded from the PNG the
// browser sends.

#include "base/error.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane::reader {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 3
};

// The largest capture decoded: a window far beyond any screen is refused rather than allocated.
inline constexpr int maxCaptureSide = 8192;

Result<RgbImage> decodePng(std::string_view bytes);
// The same from base64 text, as the DevTools Protocol sends a capture.
Result<RgbImage> decodePngBase64(std::string_view text);
// The same into `image`, whose memory is reused when the size is the same as before: captures of one
// region follow each other, and fresh memory for each costs as much as decoding it.
Result<void> decodePngBase64(std::string_view text, RgbImage& image);

} // namespace orvane::reader
