#include "log.hpp"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>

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

std::string defaultText(const Arg& arg) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return v;
            else if constexpr (std::is_same_v<T, std::int64_t>) return std::to_string(v);
            else if constexpr (std::is_same_v<T, double>) {
                char buf[64];
                auto res = std::to_chars(buf, buf + sizeof buf, v);
                return std::string(buf, res.ptr);
            } else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
            else return v ? v->message : std::string("<nil>");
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

bool quietHere() { return quietDepth > 0; }

Quiet::Quiet() { ++quietDepth; }

Quiet::~Quiet() { --quietDepth; }

void writeLine(std::string_view line) {
    if (quietHere()) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);

    std::string whole;
    whole.reserve(line.size() + 21);
    whole += stamp;
    whole += line;
    if (whole.empty() || whole.back() != '\n') whole += '\n';

    std::lock_guard lock(sinkMutex);
    if (capturedLines) {
        std::string_view body = line;
        if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
        capturedLines->emplace_back(body);
        return;
    }
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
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
