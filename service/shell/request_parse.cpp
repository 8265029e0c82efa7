/*
 * Turns a request parsed by Beast into the plain one that handlers take, and judges whether its
 * body framing is acceptable. framingRefused decides from the codings that transferCodings
 * collects. It belongs before handlerRequest, which moves the body out of the parsed request.
 */
#include "request_parse.hpp"

#include <cctype>
#include <vector>

namespace orvane::shell {

namespace bhttp = boost::beast::http;

std::string trimOws(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return std::string(v);
}

std::vector<std::string> transferCodings(const ParsedRequest& req) {
    std::vector<std::string> codings;
    for (const auto& field : req) {
        if (field.name() != bhttp::field::transfer_encoding) continue;
        std::string_view value = field.value();
        // Without a further comma, substr takes all that is left and the loop ends: "gzip,
        // Chunked" gives "gzip" and "chunked".
        while (true) {
            auto comma = value.find(',');
            std::string coding = trimOws(value.substr(0, comma));
            // tolower is undefined for negative char values, hence the cast to unsigned char.
            for (auto& c : coding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Empty list elements are allowed by the grammar and name nothing.
            if (!coding.empty()) codings.push_back(std::move(coding));
            if (comma == std::string_view::npos) break;
            value.remove_prefix(comma + 1);
        }
    }
    return codings;
}

bool framingRefused(const ParsedRequest& req) {
    if (req.count(bhttp::field::transfer_encoding) == 0) return false;
    if (req.count(bhttp::field::content_length) > 0) return true;
    const auto codings = transferCodings(req);
    // A field that names no coding is refused as well, and so is "chunked, chunked", which counts
    // as two.
    return codings.size() != 1 || codings.front() != "chunked";
}

http::Request handlerRequest(ParsedRequest& req, std::string remoteAddr) {
    http::Request request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    // Without a "?" find gives npos, and the path is the whole target.
    request.path = request.target.substr(0, request.target.find('?'));
    for (const auto& field : req)
        request.headers.add(std::string(field.name_string()), trimOws(field.value()));
    request.body = std::move(req.body());
    request.remoteAddr = std::move(remoteAddr);
    return request;
}

} // namespace orvane::shell
