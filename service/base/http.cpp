/*
 * Keeps header fields as a plain list searched without regard to case, and builds the default
 * streamed reply and the plain error reply on the writer's virtual methods.
 */
#include "http.hpp"

#include "text.hpp"

namespace orvane::http {

void Headers::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void Headers::set(std::string name, std::string value) {
    // Removal comes first because the next line moves the name away; every field of that name
    // goes, and the new one lands at the end.
    remove(name);
    add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
    std::erase_if(fields_, [&](const auto& f) { return text::equalsIgnoreCase(f.first, name); });
}

// The view points into the stored field, so it must not be used after the headers change.
std::optional<std::string_view> Headers::get(std::string_view name) const {
    for (const auto& f : fields_)
        if (text::equalsIgnoreCase(f.first, name)) return std::string_view(f.second);
    return std::nullopt;
}

Result<void> ResponseWriter::writeStream(BodySource next) {
    std::string body;
    while (true) {
        auto piece = next();
        // A failing piece returns before anything is written, so the pieces gathered so far are
        // dropped.
        if (!piece) return std::unexpected(piece.error());
        if (piece->empty()) break;
        body += *piece;
    }
    if (auto written = write(body); !written) return std::unexpected(written.error());
    return {};
}

void writePlainError(ResponseWriter& w, int status, std::string_view message) {
    w.header().set("Content-Type", "text/plain; charset=utf-8");
    w.header().set("X-Content-Type-Options", "nosniff");
    w.writeHeader(status);
    std::string body(message);
    body += '\n';
    (void)w.write(body);
}

} // namespace orvane::http
