/*
 * Gathers one reply in memory and turns it into HTTP/1.x bytes. The write methods all pass through
 * accept, which admits a single body and fills in defaults. wireBytes then freezes the reply,
 * builds the header block and decides the framing. For a streamed body, nextFramedPiece must come
 * after it, because it relies on the chunking chosen there.
 */
#include "http_reply.hpp"

#include "base/text.hpp"

#include <boost/beast/http/status.hpp>

#include <cstdio>

namespace orvane::shell {

namespace bhttp = boost::beast::http;

namespace {

void appendStatusLine(std::string& out, unsigned version, int status) {
    out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += bhttp::obsolete_reason(static_cast<bhttp::status>(status));
    out += "\r\n";
}

void appendField(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
}

// Fields the server sets itself from the body and the connection's state.
bool framingField(std::string_view name) {
    return text::equalsIgnoreCase(name, "Content-Length") || text::equalsIgnoreCase(name, "Connection") ||
           text::equalsIgnoreCase(name, "Transfer-Encoding");
}

} // namespace

void ReplyWriter::writeHeader(int status) {
    // Zero means no status yet. The first one set stays, so a call after a body was accepted,
    // which has already fixed 200, changes nothing.
    if (status_ == 0) status_ = status;
}

Result<std::size_t> ReplyWriter::accept(std::size_t size) {
    if (written_) return fail("the reply has already been sent");
    // Set even for an empty body, so a second write fails whatever the size of the first.
    written_ = true;
    if (status_ == 0) status_ = 200;
    if (size > 0 && !headers_.has("Content-Type")) headers_.set("Content-Type", "text/plain; charset=utf-8");
    return size;
}

Result<std::size_t> ReplyWriter::write(std::string_view body) {
    auto accepted = accept(body.size());
    if (accepted) ownBody_.assign(body);
    return accepted;
}

Result<std::size_t> ReplyWriter::writeShared(std::shared_ptr<const std::string> body) {
    auto accepted = accept(body->size());
    if (accepted) sharedBody_ = std::move(body);
    return accepted;
}

Result<void> ReplyWriter::writeStream(http::BodySource next) {
    // The length is unknown here; 1 merely counts as a non-empty body, so that the default
    // Content-Type applies.
    auto accepted = accept(1);
    if (!accepted) return std::unexpected(accepted.error());
    source_ = std::move(next);
    return {};
}

Result<std::string> ReplyWriter::nextFramedPiece() {
    if (!source_) return std::string();
    auto piece = source_();
    if (!piece) {
        // With the source dropped, streaming() turns false and a further call yields an empty
        // string rather than running the failed source again.
        source_ = nullptr;
        return std::unexpected(piece.error());
    }
    // An empty piece marks the end. When chunked it still becomes "0\r\n\r\n", the terminating
    // chunk, while "hello" becomes "5\r\nhello\r\n".
    if (piece->empty()) source_ = nullptr;
    if (!chunked_) return piece;
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", piece->size());
    std::string framed = size;
    framed += *piece;
    framed += "\r\n";
    return framed;
}

std::array<boost::asio::const_buffer, 2> ReplyWriter::wireBytes() {
    if (status_ == 0) status_ = 200;
    written_ = true;
    std::string_view body = sharedBody_ ? std::string_view(*sharedBody_) : std::string_view(ownBody_);
    head_.clear();
    head_.reserve(256);
    appendStatusLine(head_, version_, status_);
    for (const auto& [name, value] : headers_.fields())
        if (!framingField(name)) appendField(head_, name, value);
    // Read before a HEAD reply drops its source below, so that its framing fields match those of
    // the GET.
    const bool streamed = static_cast<bool>(source_);
    // An HTTP/1.0 peer knows no chunks: the body ends where the connection does.
    if (streamed && version_ == 10) keepAlive_ = false;
    chunked_ = streamed && version_ != 10;
    if (headOnly_) source_ = nullptr;
    // HTTP/1.0 closes by default and HTTP/1.1 stays open, so only a departure from the default is
    // stated.
    if (version_ == 10 && keepAlive_) appendField(head_, "Connection", "keep-alive");
    if (version_ != 10 && !keepAlive_) appendField(head_, "Connection", "close");
    // A 204 or 304 reply carries no body and so no length either.
    bool bodiless = status_ == 204 || status_ == 304;
    if (chunked_)
        appendField(head_, "Transfer-Encoding", "chunked");
    else if (!bodiless && !streamed)
        appendField(head_, "Content-Length", std::to_string(body.size()));
    head_ += "\r\n";
    // Emptied only after Content-Length was taken from it.
    if (bodiless || headOnly_) body = {};
    return {boost::asio::buffer(head_), boost::asio::buffer(body.data(), body.size())};
}

std::string refusalBytes(int status, std::string_view message) {
    ReplyWriter w(11, false, false);
    w.header().set("Content-Type", "text/plain; charset=utf-8");
    w.writeHeader(status);
    (void)w.write(message);
    auto bytes = w.wireBytes();
    // Copied out because the buffers point into w, which ends with this function.
    std::string out(static_cast<const char*>(bytes[0].data()), bytes[0].size());
    out.append(static_cast<const char*>(bytes[1].data()), bytes[1].size());
    return out;
}

} // namespace orvane::shell
