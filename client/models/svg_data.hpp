#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <expected>

namespace tivra {

// One circle of the Big road as the service sends it. "Selector" and "Element" are not kept.
struct SVGData {
    QString dataX;
    QString dataY;
    QString type = QStringLiteral("Unknown");
    QString text;

    // Missing or null members take the defaults above; any member of another JSON kind fails the
    // conversion, and so does an element that is not an object.
    static std::expected<SVGData, QString> fromJson(const nlohmann::ordered_json& json);

    friend bool operator==(const SVGData&, const SVGData&) = default;
};

} // namespace tivra
