#pragma once

#include "models/probabilities.hpp"

#include <QHashFunctions>
#include <QString>

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>

namespace tivra {

// One strategy's probabilities for the next hand.
struct Prediction {
    QString strategy; // the strategy's display name, e.g. "3차 다항 회귀"
    Probabilities probabilities;

    // An element of the service's "nextPredictions": "probabilities" must be an object of numbers.
    static std::expected<Prediction, QString> fromJson(const nlohmann::ordered_json& json);

    // Equal when the strategies match and every key of this table is in the other's with a value
    // less than 0.0001 away. One-sided on purpose: keys only the other table holds are not looked at,
    // so a == b does not imply b == a.
    bool operator==(const Prediction& other) const;
};

// Derived from the strategy alone so that equal predictions hash alike.
inline size_t qHash(const Prediction& p, size_t seed = 0) noexcept { return qHash(p.strategy, seed); }

} // namespace tivra

template <> struct std::hash<tivra::Prediction> {
    size_t operator()(const tivra::Prediction& p) const noexcept { return qHash(p.strategy); }
};
