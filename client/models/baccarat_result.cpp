/*
 * Writes a hand as an ordered JSON object, so the assignments below fix the order of its members.
 */
#include "models/baccarat_result.hpp"

#include "models/json_fields.hpp"

namespace tivra {

nlohmann::ordered_json BaccaratResult::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["outcome"] = json_fields::toUtf8(outcome);
    json["dataX"] = json_fields::toUtf8(dataX);
    json["dataY"] = json_fields::toUtf8(dataY);
    return json;
}

} // namespace tivra
