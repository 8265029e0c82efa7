/*
 * Runs readOwnFile against real files, links, a FIFO and a device, and compares the content or the
 * exact error text. The test files are made in a folder under TMPDIR, which has to be set in the
 * environment. They are left there afterwards, so the helpers remove an old entry before making a
 * new one.
 */
#include "files/own_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using orvane::files::readOwnFile;

fs::path folder() {
    auto dir = fs::path(std::getenv("TMPDIR")) / "own-file";
    fs::create_directories(dir);
    return dir;
}

void write(const fs::path& path, const std::string& content, fs::perms perms) {
    // Removing first gives a new file, so the content is not written through a link or into a FIFO
    // left at that name.
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << content;
    // Set explicitly after the stream has closed, so the umask does not affect the mode under
    // test.
    fs::permissions(path, perms);
}

// Mode 0600; with the two read bits added below it becomes 0644.
constexpr auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto everyoneReads = ownerOnly | fs::perms::group_read | fs::perms::others_read;

TEST(ReadOwnFile, ReadsOnlyTheUsersOwnRegularFilesWithinTheLimit) {
    const auto dir = folder();
    const std::string me = std::to_string(::geteuid());
    struct Case {
        std::string name;
        // Called in the loop below, just before the read, so each entry is made when its case
        // runs.
        std::function<fs::path()> make;
        std::string want; // the content, or the error
        bool ok;
    };
    const Case cases[] = {
        {"private", [&] { write(dir / "a", "{}", ownerOnly); return dir / "a"; }, "{}", true},
        {"readable by all", [&] { write(dir / "b", "[]", everyoneReads); return dir / "b"; }, "[]", true},
        {"at the limit", [&] { write(dir / "c", std::string(64, 'x'), ownerOnly); return dir / "c"; },
         std::string(64, 'x'), true},
        {"past the limit", [&] { write(dir / "d", std::string(65, 'x'), ownerOnly); return dir / "d"; },
         (dir / "d").string() + ": larger than 64 bytes", false},
        {"group may write", [&] { write(dir / "e", "{}", everyoneReads | fs::perms::group_write); return dir / "e"; },
         (dir / "e").string() + " (mode 0664) may be written by group or others", false},
        {"anyone may write", [&] { write(dir / "f", "{}", fs::perms::all); return dir / "f"; },
         (dir / "f").string() + " (mode 0777) may be written by group or others", false},
        {"a link", [&] {
             // The target would pass every check on its own, so the refusal can come only from the
             // link.
             write(dir / "g-target", "{}", ownerOnly);
             fs::remove(dir / "g");
             fs::create_symlink(dir / "g-target", dir / "g");
             return dir / "g";
         },
         (dir / "g").string() + ": a symbolic link, which is not followed", false},
        {"a FIFO", [&] {
             // mkfifo fails if the name is taken. Nothing ever writes to this FIFO, so a blocking
             // open would hang the test.
             fs::remove(dir / "h");
             ::mkfifo((dir / "h").c_str(), 0600);
             return dir / "h";
         },
         (dir / "h").string() + ": not a regular file", false},
        {"a device", [] { return fs::path("/dev/zero"); }, "/dev/zero: not a regular file", false},
        {"a folder", [&] { return dir; }, dir.string() + ": not a regular file", false},
    };
    for (const auto& c : cases) {
        // The limit of 64 matches the cases of 64 and 65 bytes above.
        auto got = readOwnFile(c.make(), 64);
        if (c.ok) {
            ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
            ASSERT_TRUE(got->has_value()) << c.name;
            EXPECT_EQ(**got, c.want) << c.name;
        } else {
            ASSERT_FALSE(got.has_value()) << c.name;
            EXPECT_EQ(got.error(), c.want) << c.name;
        }
    }
    // The outer value is present and the inner one empty, which tells a missing file from both an
    // error and an empty file.
    auto missing = readOwnFile(dir / "missing", 64);
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
}

TEST(ReadOwnFile, RefusesAFileOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const auto path = folder() / "planted";
    write(path, "{}", everyoneReads);
    // Changes the owner after writing and keeps mode 0644, so ownership is the one rule this file
    // breaks.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    auto got = readOwnFile(path, 64);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), path.string() + " (mode 0644) belongs to uid 65534, not to this user (uid 0)");
}

} // namespace
