/*
 * Turns a PNG, given as raw bytes or as base64 text, into tightly packed RGB rows. Both forms end
 * in one libpng routine that checks the size from the header before it allocates pixels. Failures
 * come back as error results, and the forms that return an image hand none out then.
 */
#include "reader/png_image.hpp"

#include <openssl/evp.h>
#include <png.h>

#include <cstring>

namespace orvane::reader {

namespace {

Result<void> decodeInto(std::string_view bytes, RgbImage& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return fail(std::string("the capture is not a PNG image: ") + image.message);
    // Only the header has been read here, so an oversized image is refused before its pixels are
    // allocated. Returning early skips the finishing call that would release libpng's state, hence
    // the explicit free.
    if (image.width == 0 || image.height == 0 || image.width > maxCaptureSide || image.height > maxCaptureSide) {
        png_image_free(&image);
        return fail("the capture's size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                    " is out of range");
    }
    // Transparent parts are composed over white, as the page's own background would show them.
    image.format = PNG_FORMAT_RGB;
    // From here `out` is overwritten: if decoding then fails, its pixels are not a usable image.
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, out.pixels.data(), 0, nullptr))
        return fail(std::string("the capture could not be decoded: ") + image.message);
    return {};
}

} // namespace

Result<RgbImage> decodePng(std::string_view bytes) {
    RgbImage out;
    auto decoded = decodeInto(bytes, out);
    if (!decoded) return std::unexpected(decoded.error());
    return out;
}

Result<RgbImage> decodePngBase64(std::string_view text) {
    RgbImage out;
    auto decoded = decodePngBase64(text, out);
    if (!decoded) return std::unexpected(decoded.error());
    return out;
}

Result<void> decodePngBase64(std::string_view text, RgbImage& image) {
    // The upper limit also keeps the length within the int that OpenSSL takes.
    if (text.empty() || text.size() % 4 != 0 || text.size() > (std::size_t{1} << 30))
        return fail("the capture is not base64 text");
    std::string bytes(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return fail("the capture is not base64 text");
    // The block decoder counts the padding as zero bytes.
    std::size_t padding = 0;
    // "TQ==" decodes to n = 3 with two padding signs, leaving one byte.
    for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it) ++padding;
    bytes.resize(static_cast<std::size_t>(n) - padding);
    return decodeInto(bytes, image);
}

} // namespace orvane::reader
