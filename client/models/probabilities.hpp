#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace tivra {

// An outcome word → probability table that keeps the order of the JSON object it came from (the
// service writes "Banker" before "Player"); the order decides nothing on the dashboard.
class Probabilities {
public:
    using Entry = std::pair<QString, double>;

    Probabilities() = default;
    Probabilities(std::initializer_list<Entry> entries);

    // The members of a JSON object, each value a JSON number (integer or not).
    static std::expected<Probabilities, QString> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    std::optional<double> value(const QString& key) const;
    bool contains(const QString& key) const { return value(key).has_value(); }
    // Sets an existing key in place, or appends a new one at the end.
    void set(const QString& key, double value);

    const std::vector<Entry>& entries() const { return _entries; }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

private:
    std::vector<Entry> _entries;
};

} // namespace tivra
