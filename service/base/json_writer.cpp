/*
 * Builds JSON text by appending to one string, with a stack of open levels that decides commas and
 * indentation. Values, keys and opening brackets first pass through beforeValue, which writes the
 * separator that is due; closing brackets go through close, which pops the level. Callers pair the
 * begin and end calls and write a key before each value in an object.
 */
#include "json_writer.hpp"

#include <charconv>
#include <cmath>

namespace orvane::json {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Four hex digits hold 16 bits, enough for the codes passed here: ASCII, U+2028, U+2029 and
// U+FFFD.
void appendUnicodeEscape(std::string& out, unsigned code) {
    out += "\\u";
    out += hexDigits[(code >> 12) & 0xF];
    out += hexDigits[(code >> 8) & 0xF];
    out += hexDigits[(code >> 4) & 0xF];
    out += hexDigits[code & 0xF];
}

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not valid UTF-8.
std::size_t utf8Length(std::string_view text, std::size_t i, unsigned& code) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    std::size_t len;
    unsigned min;
    // The lead byte fixes the length and the smallest code that needs it. 0xC0 and 0xC1 could only
    // start overlong forms, and bytes from 0xF5 up would pass U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2, code = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3, code = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4, code = b0 & 0x07, min = 0x10000;
    else return 0;
    // A sequence cut off by the end of the text must stop here, before the loop reads past the
    // view.
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for C3 A9, 0x03 shifted by six and joined with
        // 0x29 gives 0xE9.
        code = (code << 6) | (b & 0x3F);
    }
    // Refuses overlong forms and surrogates: E0 80 80 decodes to 0, below 0x800, and ED A0 80
    // decodes to 0xD800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return len;
}

} // namespace

void appendString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '<':
            case '>':
            case '&': appendUnicodeEscape(out, c); break;
            default:
                if (c < 0x20) appendUnicodeEscape(out, c);
                else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        unsigned code = 0;
        std::size_t len = utf8Length(text, i, code);
        if (len == 0) {
            // Invalid UTF-8 becomes the replacement character, one per bad byte.
            appendUnicodeEscape(out, 0xFFFD);
            // Skipping a single byte lets a valid character right after a broken lead byte
            // survive.
            ++i;
            continue;
        }
        if (code == 0x2028 || code == 0x2029) appendUnicodeEscape(out, code);
        else out.append(text.substr(i, len));
        i += len;
    }
    out += '"';
}

bool appendNumber(std::string& out, double number) {
    if (!std::isfinite(number)) return false;
    double magnitude = std::fabs(number);
    // Zero is below 1e-6 too, but is kept in the fixed form.
    bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
    // The fixed form is used only for zero and magnitudes from 1e-6 to below 1e21, so either form
    // fits with ample room and the conversion cannot run out of space.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, number,
                             exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    if (exponent) {
        // "3.2e-07" becomes "3.2e-7"; positive exponents keep their sign ("1e+21").
        std::size_t e = text.find('e');
        // Keeps everything through the exponent's sign, here "3.2e-", so that only the digits
        // after it lose their leading zeros.
        std::string mantissa(text.substr(0, e + 2));
        std::string_view digits = text.substr(e + 2);
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        out += mantissa;
        out += digits;
        return true;
    }
    out += text;
    return true;
}

void Writer::beforeValue() {
    // The key already wrote the comma and the indentation for this member, so its value follows
    // directly.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // A value outside any array or object takes no separator.
    if (levels_.empty()) return;
    if (levels_.back().hasItems) out_ += ',';
    levels_.back().hasItems = true;
    if (indent_ > 0) {
        out_ += '\n';
        out_.append(levels_.size() * static_cast<std::size_t>(indent_), ' ');
    }
}

void Writer::close(char bracket) {
    bool hadItems = !levels_.empty() && levels_.back().hasItems;
    // Popping before indenting puts the bracket at its parent's depth: with an indent of 2 and one
    // level still open, it gets two spaces. An empty container stays on one line as {} or [].
    if (!levels_.empty()) levels_.pop_back();
    if (indent_ > 0 && hadItems) {
        out_ += '\n';
        out_.append(levels_.size() * static_cast<std::size_t>(indent_), ' ');
    }
    out_ += bracket;
}

Writer& Writer::beginObject() {
    beforeValue();
    out_ += '{';
    levels_.push_back({});
    return *this;
}

Writer& Writer::endObject() {
    close('}');
    return *this;
}

Writer& Writer::beginArray() {
    beforeValue();
    out_ += '[';
    levels_.push_back({});
    return *this;
}

Writer& Writer::endArray() {
    close(']');
    return *this;
}

Writer& Writer::key(std::string_view name) {
    beforeValue();
    appendString(out_, name);
    out_ += indent_ > 0 ? ": " : ":";
    // Set only after beforeValue has run for the key itself, so that the flag is used up by the
    // value that follows.
    afterKey_ = true;
    return *this;
}

Writer& Writer::value(std::string_view text) {
    beforeValue();
    appendString(out_, text);
    return *this;
}

Writer& Writer::value(double number) {
    beforeValue();
    if (!appendNumber(out_, number)) {
        // Nothing sets the flag back, so one such number fails the whole text; the null only keeps
        // the syntax whole.
        ok_ = false;
        out_ += "null";
    }
    return *this;
}

Writer& Writer::value(std::int64_t number) {
    beforeValue();
    out_ += std::to_string(number);
    return *this;
}

Writer& Writer::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
    return *this;
}

Writer& Writer::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

} // namespace orvane::json
