/*
 * Builds a scored history record from one element of the service's reply and writes such a record
 * back out as JSON. fromJson checks the probabilities, the verdict and the turn number before it
 * fills any field, so a failure returns only an error text. The session id and time come from the
 * caller, not from the reply. toJson renders that time through formatLocalTimestamp.
 */
#include "models/prediction_history.hpp"

#include "models/baccarat_result.hpp"
#include "models/json_fields.hpp"

#include "picks/side.hpp"

#include <cmath>
#include <ctime>
#include <limits>

namespace tivra {

QString formatLocalTimestamp(Timestamp t) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(t.time_since_epoch());
    // Rounds down rather than towards zero, so the fraction stays non-negative before the epoch
    // too: -0.25 s splits into -1 s and 750000 µs.
    auto wholeSeconds = floor<seconds>(sinceEpoch);
    const auto fraction = (sinceEpoch - wholeSeconds).count(); // 0 … 999999
    const std::time_t secs = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
    localtime_r(&secs, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(fraction / 1000));
    QString formatted = QString::fromLatin1(text);
    // The milliseconds are already written, so only the last three digits are added, zero-padded:
    // 123456 gives ".123456", 123000 stays ".123" and 5 gives ".000005".
    if (fraction % 1000 != 0) formatted += QStringLiteral("%1").arg(fraction % 1000, 3, 10, QLatin1Char('0'));
    return formatted;
}

std::expected<PredictionHistory, QString> PredictionHistory::fromJson(const nlohmann::ordered_json& json,
                                                                      const QString& gameSessionId, Timestamp now) {
    using json_fields::member;
    using json_fields::textForm;
    if (!json.is_object()) return std::unexpected(QStringLiteral("history entry is not a JSON object"));

    const auto* probabilities = member(json, "probabilities");
    if (probabilities == nullptr) return std::unexpected(QStringLiteral("history entry has no \"probabilities\""));
    auto table = Probabilities::fromJson(*probabilities);
    if (!table) return std::unexpected(table.error());
    const auto player = table->value(outcome::player);
    const auto banker = table->value(outcome::banker);
    // Both sides are needed because the predicted outcome below is picked by comparing them.
    if (!player || !banker)
        return std::unexpected(QStringLiteral("history entry lacks the Player or Banker probability"));

    const auto* isCorrect = member(json, "isCorrect");
    if (isCorrect == nullptr || !isCorrect->is_boolean())
        return std::unexpected(QStringLiteral("history entry's \"isCorrect\" is not a boolean"));

    const auto* turn = member(json, "turn");
    if (turn == nullptr || !turn->is_number())
        return std::unexpected(QStringLiteral("history entry's \"turn\" is not a number"));
    std::int64_t turnNumber = 0;
    // True for signed and unsigned storage alike. Only an unsigned value can exceed the int64
    // range, and it would wrap to a negative turn if converted unchecked.
    if (turn->is_number_integer()) {
        if (turn->is_number_unsigned() &&
            turn->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(QStringLiteral("history entry's \"turn\" is out of range"));
        turnNumber = turn->get<std::int64_t>();
    } else {
        // A fractional turn loses its fraction, so 3.7 becomes 3. The range test comes before the
        // cast because casting an out-of-range double is undefined; written as a negation, it
        // rejects NaN as well.
        const double truncated = std::trunc(turn->get<double>());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0))
            return std::unexpected(QStringLiteral("history entry's \"turn\" is out of range"));
        turnNumber = static_cast<std::int64_t>(truncated);
    }

    PredictionHistory record;
    record.strategy = textForm(member(json, "strategy"));
    // The side the service scored the record by: an even pair is Player's, as its isCorrect says.
    record.predictedOutcome =
        orvane::picks::pickedSide(*player, *banker) == orvane::picks::Side::Player ? outcome::player : outcome::banker;
    record.actualOutcome = textForm(member(json, "actualOutcome"));
    record.timestamp = now;
    record.predictionProbability = *player;
    record.isCorrect = isCorrect->get<bool>();
    record.turnNumber = turnNumber;
    record.gameSessionId = gameSessionId;
    // The table can be moved from here because player and banker hold copies of its values.
    record.allProbabilities = std::move(*table);
    return record;
}

// The keys are not all those fromJson reads: "turn" and "probabilities" come out as "turnNumber"
// and "allProbabilities", so this output can't be fed back to it. ordered_json keeps insertion
// order, so the order of these statements is the order of the members.
nlohmann::ordered_json PredictionHistory::toJson() const {
    using json_fields::toUtf8;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["strategy"] = toUtf8(strategy);
    json["predictedOutcome"] = toUtf8(predictedOutcome);
    json["actualOutcome"] = toUtf8(actualOutcome);
    json["timestamp"] = toUtf8(formatLocalTimestamp(timestamp));
    json["predictionProbability"] = predictionProbability;
    json["isCorrect"] = isCorrect;
    json["turnNumber"] = turnNumber;
    json["gameSessionId"] = toUtf8(gameSessionId);
    json["allProbabilities"] = allProbabilities.toJson();
    return json;
}

} // namespace tivra
