#include "test_client.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>

namespace orvane::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

HttpReply httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
    HttpReply reply;
    try {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(60));
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        bhttp::request<bhttp::string_body> req;
        req.method_string(method);
        req.target(target);
        req.version(11);
        // A test may give a Host of its own, as a browser on a page of another name would.
        bool ownHost = std::any_of(headers.begin(), headers.end(), [](const auto& h) {
            return beast::iequals(h.first, "Host");
        });
        if (!ownHost) req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port));
        // Inserting rather than setting keeps repeated names as separate fields, so a test can
        // send the same header twice.
        for (const auto& [name, value] : headers) req.insert(name, value);
        req.body() = body;
        req.prepare_payload();
        bhttp::write(stream, req);
        beast::flat_buffer buffer;
        bhttp::response_parser<bhttp::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        // A HEAD reply may announce a Content-Length yet carry no body; without this the read
        // would wait for bytes that never come.
        if (method == "HEAD") parser.skip(true);
        bhttp::read(stream, buffer, parser);
        auto& res = parser.get();
        reply.status = static_cast<int>(res.result_int());
        for (const auto& f : res) reply.headers.add(std::string(f.name_string()), std::string(f.value()));
        reply.body = res.body();
        beast::error_code ec;
        // With an error code, a failed shutdown cannot throw and turn a received reply into status
        // 0.
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    } catch (const std::exception&) {
        reply.status = 0;
    }
    return reply;
}

std::string rawExchange(std::uint16_t port, const std::string& bytes, int readMs) {
    std::string out;
    try {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        stream.expires_after(std::chrono::milliseconds(readMs));
        asio::write(stream.socket(), asio::buffer(bytes));
        char buf[4096];
        beast::error_code ec;
        while (true) {
            std::size_t n = stream.read_some(asio::buffer(buf), ec);
            // The server's close also arrives as an error, so this is the normal way out.
            if (ec) break;
            out.append(buf, n);
        }
    } catch (const std::exception&) {
    }
    // Empty when connecting failed, but also when the server closed without answering.
    return out;
}

} // namespace orvane::test
