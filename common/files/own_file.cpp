/*
 * Reads a file only after checking what it is and, outside Windows, who owns it and who may write
 * to it. There openChecked opens the path once and checks the open descriptor, and readOwnFile
 * reads from that same descriptor, so the file checked is the file read. checkOwnFile stops after
 * the checks. A missing file is not an error on either platform.
 */
#include "files/own_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fstream>
#include <sstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane::files {

#ifdef _WIN32

// The folders these files live in belong to their user on Windows; only the size is checked.
std::expected<std::optional<std::string>, std::string> readOwnFile(const std::filesystem::path& path,
                                                                   std::size_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    if (!std::filesystem::is_regular_file(path, ec)) return std::unexpected(path.string() + ": not a regular file");
    if (std::filesystem::file_size(path, ec) > maxBytes)
        return std::unexpected(path.string() + ": larger than " + std::to_string(maxBytes) + " bytes");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // For an empty file this sets the fail bit on content, not on in, so the check below passes
    // and an empty string comes back.
    content << in.rdbuf();
    if (!in && !in.eof()) return std::unexpected("read " + path.string() + " failed");
    return content.str();
}

#else

namespace {

std::string modeText(mode_t mode) {
    char buf[8];
    // The mask drops the file type bits: a regular file's 0100664 prints as 0664.
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// Closes the descriptor on every way out, early errors included. It is passed by reference, since
// a copy would close the same descriptor twice.
struct Opened {
    int fd = -1;
    ~Opened() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the path and checks it; fd stays -1 when nothing is there.
std::expected<void, std::string> openChecked(const std::filesystem::path& path, std::size_t maxBytes, Opened& file,
                                             struct stat& st) {
    // O_NONBLOCK lets the open of a FIFO return without a writer, O_NOCTTY keeps a terminal from
    // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    file.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) {
        // Success with fd still -1: callers that need the file have to test fd, as readOwnFile
        // does.
        if (errno == ENOENT) return {};
        if (errno == ELOOP) return std::unexpected(path.string() + ": a symbolic link, which is not followed");
        return std::unexpected("open " + path.string() + ": " + std::strerror(errno));
    }
    if (::fstat(file.fd, &st) != 0) return std::unexpected("stat " + path.string() + ": " + std::strerror(errno));
    // Comes before the size check, because st_size is the content length just for regular files.
    // Folders open without error and are refused here.
    if (!S_ISREG(st.st_mode)) return std::unexpected(path.string() + ": not a regular file");
    if (st.st_uid != ::geteuid())
        return std::unexpected(path.string() + " (mode " + modeText(st.st_mode) + ") belongs to uid " +
                               std::to_string(st.st_uid) + ", not to this user (uid " + std::to_string(::geteuid()) +
                               ")");
    // Only the write bits count; a file that others may read, such as 0644, passes.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(path.string() + " (mode " + modeText(st.st_mode) +
                               ") may be written by group or others");
    if (static_cast<std::size_t>(st.st_size) > maxBytes)
        return std::unexpected(path.string() + ": larger than " + std::to_string(maxBytes) + " bytes");
    return {};
}

} // namespace

std::expected<std::optional<std::string>, std::string> readOwnFile(const std::filesystem::path& path,
                                                                   std::size_t maxBytes) {
    Opened file;
    struct stat st {};
    if (auto checked = openChecked(path, maxBytes, file, st); !checked) return std::unexpected(checked.error());
    if (file.fd < 0) return std::nullopt;
    // One byte past the limit is asked for, so that a file that grew since the check is caught too; the
    // buffer starts at the file's size.
    const std::size_t limit = maxBytes + 1;
    // The spare byte leaves room for the read that reports the end: a 10-byte file gets 11 bytes
    // and never needs to grow. It also keeps an empty file's buffer from starting at zero, which
    // doubling could not enlarge.
    std::string content(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, limit), '\0');
    std::size_t done = 0;
    while (done < limit) {
        if (done == content.size()) content.resize(std::min(limit, content.size() * 2));
        ssize_t n = ::read(file.fd, content.data() + done, content.size() - done);
        // A signal arrived before any data was read; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected("read " + path.string() + ": " + std::strerror(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > maxBytes) return std::unexpected(path.string() + ": larger than " + std::to_string(maxBytes) + " bytes");
    // Cuts off the zero bytes that the reads did not fill.
    content.resize(done);
    return content;
}

#endif

std::expected<void, std::string> checkOwnFile(const std::filesystem::path& path, std::size_t maxBytes) {
#ifdef _WIN32
    // Reads the content and drops it, so the error texts are the same as readOwnFile's.
    auto read = readOwnFile(path, maxBytes);
    if (!read) return std::unexpected(read.error());
    return {};
#else
    Opened file;
    struct stat st {};
    return openChecked(path, maxBytes, file, st);
#endif
}

} // namespace orvane::files
