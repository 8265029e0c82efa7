/*
 * Checks and converts one reading reply, member by member, and returns at the first one of a wrong
 * kind. Absent members leave the fields of TableReading at their defaults, so a reply of {} is a
 * valid, empty reading. The tie total is not taken from the reply but summed from the marks.
 */
#include "models/table_reading.hpp"

#include "models/json_fields.hpp"

namespace tivra {

using json_fields::fromUtf8;
using json_fields::member;

std::expected<TableReading, QString> TableReading::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) return std::unexpected(QStringLiteral("the reading is not a JSON object"));
    TableReading reading;
    const auto* at = member(json, "lastReadAt");
    if (at && at->is_number_integer())
        reading.lastReadAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(at->get<qint64>()));
    else if (at && !at->is_null())
        return std::unexpected(QStringLiteral("lastReadAt is neither a whole number nor null"));
    const auto* age = member(json, "readAgeMs");
    // A negative age such as -5 fails this test and is not null either, so it ends in the error
    // below.
    if (age && age->is_number_integer() && age->get<qint64>() >= 0)
        reading.readAge = std::chrono::milliseconds(age->get<qint64>());
    else if (age && !age->is_null())
        return std::unexpected(QStringLiteral("readAgeMs is neither a whole number of at least 0 nor null"));
    const auto* marks = member(json, "tieMarks");
    // A null list is refused here, while null is accepted for the other top-level members.
    if (marks && !marks->is_array()) return std::unexpected(QStringLiteral("tieMarks is not a list"));
    if (marks) {
        for (const auto& m : *marks) {
            // An element that is not an object yields three null pointers, so the single test
            // below refuses it together with marks that lack a member.
            const auto* x = m.is_object() ? member(m, "DataX") : nullptr;
            const auto* y = m.is_object() ? member(m, "DataY") : nullptr;
            const auto* count = m.is_object() ? member(m, "Count") : nullptr;
            if (!x || !y || !count || !x->is_string() || !y->is_string() || !count->is_number_integer() ||
                count->get<qint64>() < 1)
                return std::unexpected(QStringLiteral("a tie mark lacks DataX, DataY or a positive Count"));
            const int n = static_cast<int>(count->get<qint64>());
            reading.marks.append({fromUtf8(x->get<std::string>()), fromUtf8(y->get<std::string>()), n});
            // Marks with counts 1 and 3 give two entries in marks and 4 ties.
            reading.ties += n;
        }
    }
    const auto* source = member(json, "source");
    if (source && source->is_string())
        reading.source = fromUtf8(source->get<std::string>());
    else if (source && !source->is_null())
        return std::unexpected(QStringLiteral("source is neither a text nor null"));
    const auto* noRoad = member(json, "noRoad");
    if (noRoad && noRoad->is_object()) {
        const auto* window = member(*noRoad, "window");
        // The optional is filled for any noRoad object, with an empty text when the window has no
        // title. Its presence is what says that no road was found, so test has_value and not the
        // text.
        reading.noRoadWindow = window && window->is_string() ? fromUtf8(window->get<std::string>()) : QString();
    } else if (noRoad && !noRoad->is_null()) {
        return std::unexpected(QStringLiteral("noRoad is neither an object nor null"));
    }
    return reading;
}

} // namespace tivra
