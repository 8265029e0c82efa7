/*
 * Sorts a record into an outcome by trying its type and then its text, both lower-cased first.
 */
#include "roads/road_record.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace orvane::roads {

namespace {

// Changes ASCII letters only, so the UTF-8 bytes of the Korean words pass through unaltered.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), lowerAscii);
    return out;
}

// The text must already be lower-cased, since the comparison is exact.
bool isOneOf(std::string_view loweredText, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, loweredText) != words.end();
}

} // namespace

RecordOutcome recordOutcome(std::string_view text, std::string_view type) {
    const std::string kind = lowered(type);
    if (kind.find("player") != std::string::npos) return RecordOutcome::Player;
    if (kind.find("banker") != std::string::npos) return RecordOutcome::Banker;
    // Unlike the two searches above, this needs the whole type to match: "tied" falls through to
    // the text.
    if (kind == "tie") return RecordOutcome::Tie;
    const std::string letter = lowered(text);
    if (isOneOf(letter, {"p", "player", "플레이어"})) return RecordOutcome::Player;
    if (isOneOf(letter, {"b", "banker", "뱅커"})) return RecordOutcome::Banker;
    if (isOneOf(letter, {"t", "tie", "타이"})) return RecordOutcome::Tie;
    return RecordOutcome::None;
}

} // namespace orvane::roads
