#include "log.hpp"

#include "text.hpp"
#include "threads.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>

#include <unistd.h>

namespace orvane::log {

namespace {

std::mutex sinkMutex;
std::vector<std::string>* capturedLines = nullptr; // guarded by sinkMutex
thread_local int quietDepth = 0;

std::string fixedReal(double value, int decimals) {
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return "NaN";
    return std::string(buf, res.ptr);
}

std::string hexEscape(char prefix, unsigned value, int digits) {
    static const char hex[] = "0123456789abcdef";
    std::string out = {'\\', prefix};
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
    return out;
}

// The form one character (or stray byte) takes in the log.
std::string escapedPiece(std::string_view piece) {
    auto first = static_cast<unsigned char>(piece[0]);
    if (piece.size() == 1) {
        switch (piece[0]) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: break;
        }
        // Controls, and bytes that are not part of any well-formed character.
        if (first < 0x20 || first >= 0x7F) return hexEscape('x', first, 2);
        return std::string(piece);
    }
    auto second = static_cast<unsigned char>(piece[1]);
    if (piece.size() == 2 && first == 0xC2 && second < 0xA0) return hexEscape('u', second, 4);
    if (piece.size() == 3) {
        unsigned codePoint = ((first & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) |
                             (static_cast<unsigned char>(piece[2]) & 0x3Fu);
        if (text::rewritesLine(codePoint)) return hexEscape('u', codePoint, 4);
    }
    return std::string(piece);
}

std::string defaultText(const Arg& arg) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return logValue(v);
            else if constexpr (std::is_same_v<T, std::int64_t>) return std::to_string(v);
            else if constexpr (std::is_same_v<T, double>) {
                char buf[64];
                auto res = std::to_chars(buf, buf + sizeof buf, v);
                return std::string(buf, res.ptr);
            } else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
            else return v ? logValue(v->message) : std::string("<nil>");
        },
        arg.value);
}

std::string integerText(const Arg& arg) {
    if (auto* i = std::get_if<std::int64_t>(&arg.value)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&arg.value)) return std::to_string(static_cast<std::int64_t>(*d));
    return "%!d(" + defaultText(arg) + ")";
}

std::string realText(const Arg& arg, int decimals) {
    if (auto* d = std::get_if<double>(&arg.value)) return fixedReal(*d, decimals);
    if (auto* i = std::get_if<std::int64_t>(&arg.value)) return fixedReal(static_cast<double>(*i), decimals);
    return "%!f(" + defaultText(arg) + ")";
}

} // namespace

std::string logValue(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), maxValueBytes) + 3);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = text::utf8SequenceLength(text, i);
        std::string piece = escapedPiece(text.substr(i, n));
        if (out.size() + piece.size() > maxValueBytes) return out + "…";
        out += piece;
        i += n;
    }
    return out;
}

std::string format(std::string_view fmt, const std::vector<Arg>& args) {
    std::string out;
    out.reserve(fmt.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%' || i + 1 >= fmt.size()) {
            out += c;
            continue;
        }
        // Optional width and precision, as in %2d and %.2f.
        std::size_t j = i + 1;
        int width = 0;
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') width = width * 10 + (fmt[j++] - '0');
        int precision = -1;
        if (j < fmt.size() && fmt[j] == '.') {
            precision = 0;
            ++j;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') precision = precision * 10 + (fmt[j++] - '0');
        }
        if (j >= fmt.size()) {
            out.append(fmt.substr(i));
            break;
        }
        char verb = fmt[j];
        if (verb == '%') {
            out += '%';
            i = j;
            continue;
        }
        if (next >= args.size()) {
            out += "%!";
            out += verb;
            out += "(MISSING)";
            i = j;
            continue;
        }
        const Arg& arg = args[next++];
        std::string text;
        switch (verb) {
        case 'd': text = integerText(arg); break;
        case 'f': text = realText(arg, precision < 0 ? 6 : precision); break;
        case 's':
        case 'v': text = defaultText(arg); break;
        default: text = std::string("%!") + verb + "(" + defaultText(arg) + ")"; break;
        }
        if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
        out += text;
        i = j;
    }
    return out;
}

namespace {

// Lines waiting for the standard error stream, written by one thread of their own: a reader of the log
// that stalls (a full pipe, a terminal on hold) then holds up no request, no lock holder and no exit.
// The queue is bounded; when it is full the oldest lines make room and are counted.
struct Sink {
    std::mutex mutex;
    std::condition_variable queued; // a line arrived
    std::condition_variable idle;   // the writer finished a batch
    std::deque<std::string> lines;  // each with its stamp and line feed
    std::size_t bytes = 0;
    std::int64_t dropped = 0;
    bool writing = false;
    bool writerStarted = false;
};

// Never destroyed: the writer may still be in a write when the process ends.
Sink& sink() {
    static Sink* s = new Sink;
    return *s;
}

void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // nobody reads any more: the lines are lost, the service goes on
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string_view stampFor(std::time_t now);

void writerLoop() {
    Sink& s = sink();
    std::string batch;
    std::unique_lock lock(s.mutex);
    while (true) {
        s.queued.wait(lock, [&] { return !s.lines.empty() || s.dropped > 0; });
        batch.clear();
        if (s.dropped > 0) {
            batch += stampFor(std::time(nullptr));
            batch += format("[LOG] 로그 %d줄 생략: 기록이 출력보다 빨랐습니다\n", {s.dropped});
            s.dropped = 0;
        }
        for (auto& line : s.lines) batch += line;
        s.lines.clear();
        s.bytes = 0;
        s.writing = true;
        lock.unlock();
        writeAll(batch);
        if (batch.capacity() > maxQueuedLogBytes) batch = std::string();
        lock.lock();
        s.writing = false;
        s.idle.notify_all();
    }
}

// Called with the sink's mutex held. A system out of threads leaves the lines queued (within the
// bound) and the next line tries again.
void startWriter(Sink& s) {
    if (s.writerStarted) return;
    auto thread = startThread(writerLoop);
    if (!thread) return;
    thread->detach();
    s.writerStarted = true;
    // A program that ends by returning from main or calling exit gives its last lines a second too.
    std::atexit([] { (void)flush(std::chrono::seconds(1)); });
}

// The date prefix, formatted once per second per thread.
std::string_view stampFor(std::time_t now) {
    thread_local std::time_t stampedAt = -1;
    thread_local char stamp[32];
    thread_local std::size_t length = 0;
    if (now != stampedAt) {
        std::tm local{};
        localtime_r(&now, &local);
        length = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
        stampedAt = now;
    }
    return {stamp, length};
}

} // namespace

bool quietHere() { return quietDepth > 0; }

Quiet::Quiet() { ++quietDepth; }

Quiet::~Quiet() { --quietDepth; }

void writeLine(std::string_view line) {
    if (quietHere()) return;
    std::string_view stamp = stampFor(std::time(nullptr));
    std::unique_lock lock(sinkMutex);
    if (capturedLines) {
        std::string_view body = line;
        if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
        capturedLines->emplace_back(body);
        return;
    }
    lock.unlock();
    std::string entry;
    entry.reserve(stamp.size() + line.size() + 1);
    entry += stamp;
    entry += line;
    if (entry.back() != '\n') entry += '\n';
    Sink& s = sink();
    std::lock_guard queueLock(s.mutex);
    startWriter(s);
    while (!s.lines.empty() && s.bytes + entry.size() > maxQueuedLogBytes) {
        s.bytes -= s.lines.front().size();
        s.lines.pop_front();
        ++s.dropped;
    }
    if (entry.size() > maxQueuedLogBytes) return;
    s.bytes += entry.size();
    s.lines.push_back(std::move(entry));
    s.queued.notify_one();
}

bool flush(std::chrono::milliseconds limit) {
    Sink& s = sink();
    std::unique_lock lock(s.mutex);
    if (!s.writerStarted) return s.lines.empty();
    return s.idle.wait_for(lock, limit, [&] { return s.lines.empty() && s.dropped == 0 && !s.writing; });
}

Capture::Capture() {
    std::lock_guard lock(sinkMutex);
    previous_ = capturedLines;
    capturedLines = &captured_;
}

Capture::~Capture() {
    std::lock_guard lock(sinkMutex);
    capturedLines = previous_;
}

std::vector<std::string> Capture::lines() const {
    std::lock_guard lock(sinkMutex);
    return captured_;
}

void Capture::clear() {
    std::lock_guard lock(sinkMutex);
    captured_.clear();
}

bool Capture::contains(std::string_view line) const { return count(line) > 0; }

std::size_t Capture::count(std::string_view line) const {
    std::size_t n = 0;
    for (const auto& l : lines())
        if (l == line) ++n;
    return n;
}

} // namespace orvane::log
