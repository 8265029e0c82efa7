#include "request_parse.hpp"

#include <cctype>

namespace orvane::shell {

namespace bhttp = boost::beast::http;

std::string trimOws(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return std::string(v);
}

std::string lastTransferCoding(const ParsedRequest& req) {
    std::string last;
    for (const auto& field : req) {
        if (field.name() != bhttp::field::transfer_encoding) continue;
        std::string_view value = field.value();
        auto comma = value.rfind(',');
        last = trimOws(comma == std::string_view::npos ? value : value.substr(comma + 1));
    }
    for (auto& c : last) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return last;
}

bool framedByOtherThanChunked(const ParsedRequest& req) {
    return req.count(bhttp::field::transfer_encoding) > 0 && lastTransferCoding(req) != "chunked";
}

http::Request handlerRequest(ParsedRequest& req, std::string remoteAddr) {
    http::Request request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    request.path = request.target.substr(0, request.target.find('?'));
    for (const auto& field : req)
        request.headers.add(std::string(field.name_string()), trimOws(field.value()));
    request.body = std::move(req.body());
    request.remoteAddr = std::move(remoteAddr);
    return request;
}

} // namespace orvane::shell
