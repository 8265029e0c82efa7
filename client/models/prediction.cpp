#include "models/prediction.hpp"

#include "models/json_fields.hpp"

#include <cmath>

namespace tivra {

namespace {
constexpr double equalityTolerance = 0.0001;
// Values arrive as decimal text: 0.6001 - 0.6 computes to 0.99999999999989e-4, which must count as a
// difference of exactly 0.0001 (not equal), so differences within rounding noise of the bound fail.
constexpr double roundingNoise = 1e-12;
} // namespace

std::expected<Prediction, QString> Prediction::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) return std::unexpected(QStringLiteral("prediction is not a JSON object"));
    const auto* probabilities = json_fields::member(json, "probabilities");
    if (probabilities == nullptr) return std::unexpected(QStringLiteral("prediction has no \"probabilities\""));
    auto table = Probabilities::fromJson(*probabilities);
    if (!table) return std::unexpected(table.error());
    return Prediction{json_fields::textForm(json_fields::member(json, "strategy")), std::move(*table)};
}

bool Prediction::operator==(const Prediction& other) const {
    if (this == &other) return true;
    if (strategy != other.strategy) return false;
    for (const auto& [key, value] : probabilities) {
        auto theirs = other.probabilities.value(key);
        if (!theirs || !(std::abs(value - *theirs) < equalityTolerance - roundingNoise)) return false;
    }
    return true;
}

} // namespace tivra
