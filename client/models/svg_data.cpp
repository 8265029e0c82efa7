/*
 * Builds one SVGData from a JSON object by passing its four text members through readText, which
 * writes into the record or fills a shared error text. The result is either a whole record or the
 * message for the first member of a wrong kind.
 */
#include "models/svg_data.hpp"

#include "models/json_fields.hpp"

namespace tivra {

namespace {

// Reads one text member: absent or null keeps the default, a string replaces it, any other kind fails.
bool readText(const nlohmann::ordered_json& object, const char* key, QString& into, QString& error) {
    const auto* value = json_fields::member(object, key);
    if (value == nullptr || value->is_null()) return true;
    if (!value->is_string()) {
        error = QStringLiteral("road record member \"%1\" is not a string: %2")
                    .arg(QLatin1String(key), json_fields::jsonText(*value));
        return false;
    }
    into = json_fields::fromUtf8(value->get_ref<const std::string&>());
    return true;
}

} // namespace

std::expected<SVGData, QString> SVGData::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) return std::unexpected(QStringLiteral("road record is not a JSON object"));
    SVGData record;
    QString error;
    // The chain stops at the first failure, so error names one member: with a number in both
    // "Type" and "Text", only "Type" is reported. An absent "Type" stays "Unknown", because
    // readText leaves its target alone then.
    if (!readText(json, "DataX", record.dataX, error) || !readText(json, "DataY", record.dataY, error) ||
        !readText(json, "Type", record.type, error) || !readText(json, "Text", record.text, error))
        return std::unexpected(error);
    return record;
}

} // namespace tivra
