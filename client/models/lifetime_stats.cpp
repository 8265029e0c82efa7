/*
 * Turns the service's stats reply into LifetimeStats. LifetimeStats::fromJson reads its records
 * through LifetimeRecord::fromJson, which reads the paired verdict through VersusBanker::fromJson;
 * count and rate below check the numbers for them. An error travels up as text in std::expected,
 * and the first one drops the whole reply, so a caller gets no half-filled stats. Members that an
 * older service may leave out keep the defaults of their structs.
 */
#include "models/lifetime_stats.hpp"

#include "models/json_fields.hpp"

namespace tivra {

namespace {

using json_fields::member;

// Accepts only a number written as an integer: 2 passes, while 2.0, "2", null and an absent member
// give an error naming the key.
std::expected<qint64, QString> count(const nlohmann::ordered_json& json, const char* key) {
    const auto* value = member(json, key);
    if (!value || !value->is_number_integer())
        return std::unexpected(QStringLiteral("\"%1\" is not a whole number").arg(QString::fromLatin1(key)));
    return value->get<qint64>();
}

// Keeps two kinds of nothing apart: null is a valid reply and gives an empty optional, whereas an
// absent member or another type is an error. Integers pass too, so 1 becomes 1.0.
std::expected<std::optional<double>, QString> rate(const nlohmann::ordered_json& json, const char* key) {
    const auto* value = member(json, key);
    if (value && value->is_null()) return std::optional<double>();
    if (!value || !value->is_number())
        return std::unexpected(QStringLiteral("\"%1\" is neither a number nor null").arg(QString::fromLatin1(key)));
    return std::optional<double>(value->get<double>());
}

} // namespace

std::expected<VersusBanker, QString> VersusBanker::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) return std::unexpected(QStringLiteral("\"versusBanker\" is not a JSON object"));
    VersusBanker v;
    auto difference = rate(json, "difference");
    if (!difference) return std::unexpected(difference.error());
    auto low = rate(json, "low");
    if (!low) return std::unexpected(low.error());
    auto high = rate(json, "high");
    if (!high) return std::unexpected(high.error());
    const auto* verdict = member(json, "verdict");
    // An absent or non-text verdict becomes an empty word, which matches no case below and so ends
    // in the same error as an unknown one.
    const std::string word = verdict && verdict->is_string() ? verdict->get<std::string>() : std::string();
    if (word == "better") v.verdict = Verdict::Better;
    else if (word == "worse") v.verdict = Verdict::Worse;
    else if (word == "noEdge") v.verdict = Verdict::NoEdge;
    else if (word == "tooFew") v.verdict = Verdict::TooFew;
    else
        return std::unexpected(
            QStringLiteral("\"verdict\" is not \"better\", \"worse\", \"noEdge\" or \"tooFew\""));
    // The difference stays optional, so "no figure yet" differs from a difference of 0. The bounds
    // lose that distinction: null becomes 0, so they mean something only when the difference is
    // present.
    v.difference = *difference;
    v.low = low->value_or(0);
    v.high = high->value_or(0);
    return v;
}

std::expected<LifetimeRecord, QString> LifetimeRecord::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) return std::unexpected(QStringLiteral("a record is not a JSON object"));
    LifetimeRecord r;
    const auto* name = member(json, "strategy");
    // The name is read first because the errors after it carry it.
    if (!name || !name->is_string()) return std::unexpected(QStringLiteral("\"strategy\" is not a text"));
    r.strategy = json_fields::fromUtf8(name->get<std::string>());
    // Puts the strategy before the reason, as in: s: "hitRate" is neither a number nor null.
    auto failed = [&](const QString& why) { return std::unexpected(r.strategy + QStringLiteral(": ") + why); };
    auto predictions = count(json, "predictions");
    if (!predictions) return failed(predictions.error());
    auto hits = count(json, "hits");
    if (!hits) return failed(hits.error());
    auto hitRate = rate(json, "hitRate");
    if (!hitRate) return failed(hitRate.error());
    auto low = rate(json, "low");
    if (!low) return failed(low.error());
    auto high = rate(json, "high");
    if (!high) return failed(high.error());
    r.predictions = *predictions;
    r.hits = *hits;
    r.hitRate = *hitRate;
    // As with the paired verdict, null bounds become 0; hitRate tells whether there is an interval
    // at all.
    r.low = low->value_or(0);
    r.high = high->value_or(0);
    // A service from before the paired verdict sends none; the record then shows no verdict.
    if (const auto* versus = member(json, "versusBanker")) {
        // Only an absent member is let through. A null one is present, fails the object check and
        // refuses the record.
        auto v = VersusBanker::fromJson(*versus);
        if (!v) return failed(v.error());
        r.versusBanker = *v;
    }
    return r;
}

std::expected<LifetimeStats, QString> LifetimeStats::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) return std::unexpected(QStringLiteral("the stats reply is not a JSON object"));
    LifetimeStats s;
    auto shoes = count(json, "shoes");
    auto hands = count(json, "hands");
    if (!shoes) return std::unexpected(shoes.error());
    if (!hands) return std::unexpected(hands.error());
    s.shoes = *shoes;
    s.hands = *hands;
    const auto* strategies = member(json, "strategies");
    if (!strategies || !strategies->is_array())
        return std::unexpected(QStringLiteral("\"strategies\" is not an array"));
    // One bad record refuses the reply rather than being skipped, so the list is complete whenever
    // it is returned.
    for (const auto& element : *strategies) {
        auto record = LifetimeRecord::fromJson(element);
        if (!record) return std::unexpected(record.error());
        s.strategies.append(*record);
    }
    // Both records are required. Each key is paired with the field it fills, so the two share the
    // same checks.
    for (auto [key, target] : {std::pair{"overall", &s.overall}, std::pair{"alwaysBanker", &s.alwaysBanker}}) {
        const auto* value = member(json, key);
        if (!value) return std::unexpected(QStringLiteral("\"%1\" is missing").arg(QString::fromLatin1(key)));
        auto record = LifetimeRecord::fromJson(*value);
        if (!record) return std::unexpected(record.error());
        *target = *record;
    }
    // Optional text: an absent member or one of another type leaves it empty and is no error.
    if (const auto* meaning = member(json, "verdictMeaning"); meaning && meaning->is_string())
        s.verdictMeaning = json_fields::fromUtf8(meaning->get<std::string>());
    if (const auto* fairness = member(json, "fairness"); fairness && fairness->is_object()) {
        const auto line = fairness->find("line");
        if (line != fairness->end() && line->is_string()) s.fairnessLine = json_fields::fromUtf8(line->get<std::string>());
        s.fairnessDeparts = fairness->value("state", std::string()) == "departs";
    }
    // A service without the member writes as it always did.
    if (const auto* archive = member(json, "archive"); archive && archive->is_object()) {
        const auto state = archive->value("state", std::string("ok"));
        // An unknown word refuses the whole reply, while a pendingTurns or lastError of the wrong
        // type just keeps its default.
        if (state != "ok" && state != "retrying" && state != "off")
            return std::unexpected(QStringLiteral("\"archive\" has an unknown state"));
        s.archive.state = QString::fromStdString(state);
        const auto pending = archive->find("pendingTurns");
        if (pending != archive->end() && pending->is_number_integer()) s.archive.pendingTurns = pending->get<qint64>();
        const auto error = archive->find("lastError");
        if (error != archive->end() && error->is_string())
            s.archive.lastError = QString::fromStdString(error->get<std::string>());
    }
    return s;
}

// Returns the first match among the strategies only; overall and alwaysBanker are not searched.
// The pointer leads into this object's list, so it must not be used after the list changes or the
// object is gone.
const LifetimeRecord* LifetimeStats::find(const QString& strategy) const {
    for (const auto& r : strategies)
        if (r.strategy == strategy) return &r;
    return nullptr;
}

// An absent hit rate outranks what the service said: a record with 0 predictions, a null hitRate
// and the verdict "noEdge" gives NoRecord.
Verdict verdictOf(const LifetimeRecord& record) {
    if (!record.hitRate || record.versusBanker.verdict == Verdict::NoRecord) return Verdict::NoRecord;
    return record.versusBanker.verdict;
}

} // namespace tivra
