/*
 * Converts the service's table list into TableInfo values and refuses it as a whole at the first
 * bad element, so a caller gets a full list or an error text, not a part. tableListFromJson hands
 * each element to TableInfo::fromJson, which checks one table alone, and then checks across
 * elements that no id repeats. Absent or null members other than the id keep the defaults of the
 * struct.
 */
#include "models/table_info.hpp"

#include "models/json_fields.hpp"
#include "models/page_text.hpp"

#include <QSet>

namespace tivra {

using json_fields::fromUtf8;
using json_fields::jsonText;
using Failed = std::unexpected<QString>;

// The id goes through pageText only here, because fromJson keeps it exactly as sent for comparing;
// title and url went through pageText when they were read.
QString TableInfo::displayTitle() const { return title.isEmpty() ? (url.isEmpty() ? pageText(id) : url) : title; }

namespace {

// Absent, null and "" all come back as an empty text, so a caller cannot tell them apart; the
// error is kept for another JSON kind.
std::expected<QString, QString> optionalText(const nlohmann::ordered_json& json, const char* key) {
    const auto* value = json_fields::member(json, key);
    if (value == nullptr || value->is_null()) return QString();
    if (!value->is_string())
        return Failed(QStringLiteral("table member \"%1\" is not a text: %2").arg(QLatin1String(key), jsonText(*value)));
    return fromUtf8(value->get_ref<const std::string&>());
}

} // namespace

std::expected<TableInfo, QString> TableInfo::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) return Failed(QStringLiteral("a table is not a JSON object: ") + jsonText(json));
    TableInfo table;
    auto id = optionalText(json, "id");
    if (!id) return Failed(id.error());
    // This one test covers an id that is absent, null or empty, since optionalText gives an empty
    // text for each.
    if (id->isEmpty()) return Failed(QStringLiteral("a table has no id: ") + jsonText(json));
    table.id = *id;
    auto title = optionalText(json, "title");
    if (!title) return Failed(title.error());
    table.title = pageText(*title);
    auto url = optionalText(json, "url");
    if (!url) return Failed(url.error());
    table.url = pageText(*url);
    auto state = optionalText(json, "state");
    if (!state) return Failed(state.error());
    if (!state->isEmpty()) {
        if (*state != QLatin1String("reading") && *state != QLatin1String("stale") && *state != QLatin1String("closed"))
            return Failed(QStringLiteral("table state \"%1\" is none of reading, stale, closed").arg(*state));
        table.state = *state;
    }
    if (const auto* hands = json_fields::member(json, "hands"); hands != nullptr && !hands->is_null()) {
        // A float such as 12.0 is refused, as it is not an integer kind in the JSON library. The
        // sign test comes second because get would throw on a text or an object.
        if (!hands->is_number_integer() || hands->get<qint64>() < 0)
            return Failed(QStringLiteral("table member \"hands\" is not a count: ") + jsonText(*hands));
        table.hands = hands->get<qint64>();
    }
    if (const auto* ties = json_fields::member(json, "ties"); ties != nullptr && !ties->is_null()) {
        if (!ties->is_number_integer() || ties->get<qint64>() < 0)
            return Failed(QStringLiteral("table member \"ties\" is not a count: ") + jsonText(*ties));
        // A 0 stored here differs from an absent member: it says the ties were read and there are
        // none.
        table.ties = ties->get<qint64>();
    }
    if (const auto* at = json_fields::member(json, "lastHandAt"); at != nullptr && !at->is_null()) {
        if (!at->is_number_integer())
            return Failed(QStringLiteral("table member \"lastHandAt\" is not a time: ") + jsonText(*at));
        // An older service says 0 before the first hand.
        if (at->get<qint64>() > 0) table.lastHandAt = at->get<qint64>();
    }
    if (const auto* focused = json_fields::member(json, "focused"); focused != nullptr && !focused->is_null()) {
        if (!focused->is_boolean())
            return Failed(QStringLiteral("table member \"focused\" is not true or false: ") + jsonText(*focused));
        table.focused = focused->get<bool>();
    }
    return table;
}

std::expected<QList<TableInfo>, QString> tableListFromJson(const nlohmann::ordered_json& json) {
    if (!json.is_array()) return Failed(QStringLiteral("the table list is not a JSON array"));
    QList<TableInfo> tables;
    QSet<QString> ids;
    for (const auto& element : json) {
        auto table = TableInfo::fromJson(element);
        if (!table) return Failed(table.error());
        if (ids.contains(table->id)) return Failed(QStringLiteral("table \"%1\" is listed twice").arg(table->id));
        ids.insert(table->id);
        // The move comes last because it empties the table, and both the duplicate test and the
        // insert still need its id.
        tables.append(std::move(*table));
    }
    return tables;
}

} // namespace tivra
