/*
 * Keeps a small table of named probabilities in a vector, converting it from and to JSON without
 * changing the order of its entries. Filling goes through set, which keeps keys unique.
 */
#include "models/probabilities.hpp"

#include "models/json_fields.hpp"

namespace tivra {

// A repeated key keeps its first place and takes its last value: {A 0.4, B 0.6, A 0.5} becomes {A
// 0.5, B 0.6}.
Probabilities::Probabilities(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) set(key, value);
}

std::expected<Probabilities, QString> Probabilities::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) return std::unexpected(QStringLiteral("\"probabilities\" is not a JSON object"));
    Probabilities table;
    for (const auto& [key, value] : json.items()) {
        // One bad value rejects the whole object; an empty object gives an empty table.
        if (!value.is_number())
            return std::unexpected(QStringLiteral("probability \"%1\" is not a number: %2")
                                       .arg(json_fields::fromUtf8(key), json_fields::jsonText(value)));
        table.set(json_fields::fromUtf8(key), value.get<double>());
    }
    return table;
}

nlohmann::ordered_json Probabilities::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, value] : _entries) json[json_fields::toUtf8(key)] = value;
    return json;
}

// A linear search; an absent key gives nullopt, distinct from a stored 0.
std::optional<double> Probabilities::value(const QString& key) const {
    for (const auto& [k, v] : _entries)
        if (k == key) return v;
    return std::nullopt;
}

void Probabilities::set(const QString& key, double value) {
    for (auto& [k, v] : _entries) {
        if (k == key) {
            v = value;
            return;
        }
    }
    _entries.emplace_back(key, value);
}

} // namespace tivra
