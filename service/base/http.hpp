#pragma once

#include "error.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::http {

// Header fields in arrival order; names compare without regard to ASCII case.
class Headers {
public:
    void add(std::string name, std::string value);
    void set(std::string name, std::string value);
    void remove(std::string_view name);
    // The first value of the field, if present.
    std::optional<std::string_view> get(std::string_view name) const;
    std::string value(std::string_view name) const { return std::string(get(name).value_or("")); }
    bool has(std::string_view name) const { return get(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

struct Request {
    std::string method;
    std::string target; // as sent: path and query
    std::string path;   // the target's path, percent-decoding not applied
    Headers headers;
    std::string body;
    std::string remoteAddr; // "address:port" as the server sees the peer; empty for in-process calls
};

// The pieces of a body that is sent as it is made: each call answers the next piece, an empty piece
// ends the body, and a failure ends the reply early (the peer sees it cut short).
using BodySource = std::function<Result<std::string>()>;

// What a handler writes its reply through. Headers are set before writeHeader; write sends the whole
// body in one call (a status of 200 is implied when writeHeader was not called).
class ResponseWriter {
public:
    virtual ~ResponseWriter() = default;
    virtual Headers& header() = 0;
    virtual void writeHeader(int status) = 0;
    virtual Result<std::size_t> write(std::string_view body) = 0;
    // Like write, for bytes that many replies share: a server may send them without a copy.
    virtual Result<std::size_t> writeShared(std::shared_ptr<const std::string> body) { return write(*body); }
    // A body of unknown length, taken piece by piece while the peer reads it, so that its size never
    // sits in memory. This default gathers the pieces and writes them at once.
    virtual Result<void> writeStream(BodySource next);
};

using Handler = std::function<void(ResponseWriter&, const Request&)>;

// The plain-text error reply: the status, "text/plain; charset=utf-8", "X-Content-Type-Options:
// nosniff" and the message followed by a line feed.
void writePlainError(ResponseWriter& w, int status, std::string_view message);

// An in-memory writer: keeps the status, the headers and the bytes of the last write.
class MemoryResponseWriter : public ResponseWriter {
public:
    Headers& header() override { return headers; }
    void writeHeader(int code) override { statusCode = code; }
    Result<std::size_t> write(std::string_view bytes) override {
        if (statusCode == 0) statusCode = 200;
        body.assign(bytes);
        return bytes.size();
    }

    Headers headers;
    int statusCode = 0;
    std::string body;
};

} // namespace orvane::http
