#pragma once

// What every fuzz target shares. A target is one function over the input's bytes: the fuzzing build
// gives it the engine's entry point, the ordinary build links every target into the corpus replay test,
// which calls the same functions on the kept inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace orvane::fuzz {

using Bytes = std::span<const std::uint8_t>;

inline std::string_view text(Bytes data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// A property that must hold on every input. A broken one aborts, which the engine reports as a finding
// and the replay test as a death with the message.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

// Takes bytes from the front of the input, for targets that draw numbers and choices from it.
class Reader {
public:
    explicit Reader(Bytes data) : rest_(data) {}
    bool empty() const { return rest_.empty(); }
    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        std::uint8_t b = rest_.front();
        rest_ = rest_.subspan(1);
        return b;
    }
    std::uint64_t u64(int bytes = 8) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | byte();
        return v;
    }
    Bytes rest() const { return rest_; }

private:
    Bytes rest_;
};

// A folder of this process's own below the temporary folder, removed when the process ends normally.
inline const std::filesystem::path& scratchFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-fuzz-XXXXXX";
            if (!::mkdtemp(pattern.data())) {
                std::perror("mkdtemp");
                std::abort();
            }
            path = pattern;
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
    return folder.path;
}

// Writes the bytes as a file of the scratch folder that only this user may write, as the programs ask
// of the files they trust.
inline std::filesystem::path writeScratchFile(const std::string& name, std::string_view bytes) {
    auto path = scratchFolder() / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::perror("open");
        std::abort();
    }
    ::fchmod(fd, 0600);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::perror("write");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path;
}

} // namespace orvane::fuzz

#ifdef ORVANE_FUZZING
#define ORVANE_FUZZ_ENGINE_ENTRY(name)                                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                \
        return orvaneFuzz_##name(::orvane::fuzz::Bytes(data, size));                                     \
    }
#else
#define ORVANE_FUZZ_ENGINE_ENTRY(name)
#endif

// Defines the target `name`: ORVANE_FUZZ_TARGET(settings) { ...uses data... return 0; }
#define ORVANE_FUZZ_TARGET(name)                                                                        \
    int orvaneFuzz_##name(::orvane::fuzz::Bytes data);                                                   \
    ORVANE_FUZZ_ENGINE_ENTRY(name)                                                                       \
    int orvaneFuzz_##name(::orvane::fuzz::Bytes data)
