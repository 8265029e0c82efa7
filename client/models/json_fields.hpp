#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace tivra::json_fields {

inline QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

inline std::string toUtf8(const QString& s) { return s.toUtf8().toStdString(); }

// A value as JSON text, for error messages.
inline QString jsonText(const nlohmann::ordered_json& value) {
    return fromUtf8(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The text form of any JSON value: a string as itself, a missing member as "null", anything else
// as its JSON text.
inline QString textForm(const nlohmann::ordered_json* value) {
    if (value == nullptr) return QStringLiteral("null");
    if (value->is_string()) return fromUtf8(value->get_ref<const std::string&>());
    return jsonText(*value);
}

// The member of an object, or null when absent.
inline const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace tivra::json_fields
