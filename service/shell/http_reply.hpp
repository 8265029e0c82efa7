#pragma once

#include "base/http.hpp"

#include <boost/asio/buffer.hpp>

#include <array>
#include <memory>
#include <string>

namespace orvane::shell {

// Collects a handler's reply and lays it out as HTTP/1.x bytes: a header block and a body that is
// either the handler's own copy or bytes shared with other replies. A reply to HEAD keeps the
// length of the body it leaves out.
class ReplyWriter : public http::ResponseWriter {
public:
    ReplyWriter(unsigned version, bool keepAlive, bool headOnly)
        : version_(version), keepAlive_(keepAlive), headOnly_(headOnly) {}

    http::Headers& header() override { return headers_; }
    void writeHeader(int status) override;
    Result<std::size_t> write(std::string_view body) override;
    Result<std::size_t> writeShared(std::shared_ptr<const std::string> body) override;
    // Sent with chunked transfer (HTTP/1.0: until the connection closes); a reply to HEAD drops the
    // source unread.
    Result<void> writeStream(http::BodySource next) override;

    // Ends the reply (a reply without a body if the handler wrote none); the buffers stay valid as
    // long as this writer lives and is not changed.
    std::array<boost::asio::const_buffer, 2> wireBytes();
    bool keepAlive() const { return keepAlive_; }
    // After wireBytes: whether body pieces follow, and the next one framed for the wire (empty once
    // the terminating bytes were given). Runs the handler's source: call it where blocking is fine.
    bool streaming() const { return static_cast<bool>(source_); }
    Result<std::string> nextFramedPiece();

private:
    Result<std::size_t> accept(std::size_t size);

    unsigned version_;
    bool keepAlive_;
    bool headOnly_;
    http::Headers headers_;
    int status_ = 0;
    bool written_ = false;
    std::string ownBody_;
    std::shared_ptr<const std::string> sharedBody_;
    http::BodySource source_;
    bool chunked_ = false;
    std::string head_;
};

// A whole reply that ends the connection, for requests refused before any handler saw them.
std::string refusalBytes(int status, std::string_view message);

} // namespace orvane::shell
