/*
 * Turns the service's archived-shoe replies into typed values and looks up what a shoe held at a
 * given hand. The fromJson methods run their readers inside guarded, and one summary reader serves
 * both the lines of a page and a full shoe. A missing key makes a reader throw, even deep in a
 * list element, so the whole reply yields an error rather than a partial result. dealtThrough and
 * turnOf then work on the filled lists alone.
 */
#include "models/past_shoes.hpp"

#include "models/baccarat_result.hpp"
#include "models/json_fields.hpp"

namespace tivra {

namespace {

using json_fields::fromUtf8;

// The readers below use nlohmann's checked access; a reply of another shape ends in its exception,
// which fromJson turns into the error text.
QString text(const nlohmann::ordered_json& json, const char* key) {
    return fromUtf8(json.at(key).get<std::string>());
}

ShoeRecordLine recordOf(const nlohmann::ordered_json& json) {
    return {text(json, "strategy"), json.at("predictions").get<qint64>(), json.at("hits").get<qint64>()};
}

TurnPrediction predictionOf(const nlohmann::ordered_json& json) {
    return {text(json, "strategy"), json.at("player").get<double>(), text(json, "predicted"),
            json.at("correct").get<bool>()};
}

PastShoeSummary summaryOf(const nlohmann::ordered_json& json) {
    PastShoeSummary s;
    s.id = json.at("id").get<qint64>();
    s.table = text(json, "table");
    s.started = text(json, "started");
    s.lastSeen = text(json, "lastSeen");
    s.hands = json.at("hands").get<qint64>();
    s.player = json.at("player").get<qint64>();
    s.banker = json.at("banker").get<qint64>();
    // The key must be present even when the count is unknown: null leaves ties empty, which is
    // distinct from a count of 0.
    if (!json.at("ties").is_null())
        s.ties = json.at("ties").get<qint64>();
    for (const auto& record : json.at("strategies"))
        s.strategies.append(recordOf(record));
    s.overall = recordOf(json.at("overall"));
    s.alwaysBanker = recordOf(json.at("alwaysBanker"));
    return s;
}

// Only nlohmann's exceptions become an error text; others pass through to the caller. T can't be
// deduced from read, so callers name it.
template <class T, class Read> std::expected<T, QString> guarded(Read read) {
    try {
        return read();
    } catch (const nlohmann::ordered_json::exception& e) {
        return std::unexpected(QString::fromUtf8(e.what()));
    }
}

// An unexpected letter still yields an entry, so list positions keep matching the letters of the
// string.
QString outcomeOfLetter(QChar c) {
    if (c == QLatin1Char('P'))
        return outcome::player;
    if (c == QLatin1Char('B'))
        return outcome::banker;
    if (c == QLatin1Char('T'))
        return outcome::tie;
    return outcome::unknown;
}

} // namespace

std::expected<PastShoeSummary, QString> PastShoeSummary::fromJson(const nlohmann::ordered_json& json) {
    return guarded<PastShoeSummary>([&] { return summaryOf(json); });
}

std::expected<PastShoePage, QString> PastShoePage::fromJson(const nlohmann::ordered_json& json) {
    return guarded<PastShoePage>([&] {
        PastShoePage page;
        page.page = json.at("page").get<qint64>();
        page.perPage = json.at("perPage").get<qint64>();
        page.total = json.at("total").get<qint64>();
        for (const auto& shoe : json.at("shoes"))
            page.shoes.append(summaryOf(shoe));
        return page;
    });
}

std::expected<PastShoe, QString> PastShoe::fromJson(const nlohmann::ordered_json& json) {
    return guarded<PastShoe>([&] {
        PastShoe shoe;
        shoe.summary = summaryOf(json);
        for (QChar c : text(json, "outcomes"))
            shoe.outcomes.append(outcomeOfLetter(c));
        // Null means the ties are unknown, while an empty string means they are known and nothing
        // was dealt.
        shoe.tiesKnown = !json.at("dealt").is_null();
        if (shoe.tiesKnown)
            for (QChar c : text(json, "dealt"))
                shoe.dealt.append(outcomeOfLetter(c));
        for (const auto& t : json.at("turns")) {
            PastTurn turn{t.at("turn").get<qint64>(), text(t, "actual"), {}, {}};
            for (const auto& p : t.at("predictions"))
                turn.predictions.append(predictionOf(p));
            if (!t.at("overall").is_null())
                turn.overall = predictionOf(t.at("overall"));
            shoe.turns.append(std::move(turn));
        }
        return shoe;
    });
}

// Ties don't count as hands, so the scan stops at the hand after the wanted one and thereby takes
// in the ties between. With P T B T P and hand 2, it breaks at index 4 and returns P T B T. Hand 0
// gives just the leading ties; a hand past the end gives the whole list.
QStringList PastShoe::dealtThrough(qint64 hand) const {
    if (!tiesKnown)
        return outcomes.mid(0, hand);
    qint64 hands = 0;
    qsizetype end = 0;
    for (; end < dealt.size(); ++end) {
        if (dealt[end] == outcome::tie)
            continue;
        if (hands == hand)
            break;
        ++hands;
    }
    return dealt.mid(0, end);
}

// Matches the stored number, not the list position. The pointer refers into turns, so it is valid
// only while this shoe lives and that list is unchanged.
const PastTurn* PastShoe::turnOf(qint64 hand) const {
    for (const auto& turn : turns)
        if (turn.turn == hand)
            return &turn;
    return nullptr;
}

} // namespace tivra
