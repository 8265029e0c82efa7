// The real orvane-backtest program, run as a user runs it, with its files in a temporary folder.
#include "backtest/options.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace orvane::backtest {
namespace {

using test::readFile;

// status is the exit status, or -1 when the shell did not exit normally; exit statuses run from 0
// to 255, so the two cannot be mixed up.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::filesystem::path folder() {
    // Made on the first call and shared by the tests, so files of one test are still there for the
    // next. TMPDIR must be set, as a null from getenv cannot make a path.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::path(std::getenv("TMPDIR")) / "backtest";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Runs the program with its standard output and error sent to files (so neither is a terminal).
ProgramRun backtest(const std::string& args) {
    const auto out = folder() / "stdout", err = folder() / "stderr";
    // The cd makes relative names in args land in the test folder. The paths are quoted, while
    // args goes to the shell as it is and splits into words there.
    const std::string command = "cd '" + folder().string() + "' && '" + std::getenv("ORVANE_BIN_DIR") +
                                "/orvane-backtest' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit status, so it has to be unpacked: on Linux an
    // exit with 2 comes back as 512.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

TEST(BacktestProgram, ThreeShardsMergedGiveTheSingleRunByteForByteInEveryFormat) {
    const std::string run = "--shoes 25 --seed 8086";
    for (int k = 0; k < 3; ++k) {
        ProgramRun part = backtest(run + " --jobs 1 --details --shard " + std::to_string(k) + "/3 --out part" +
                                   std::to_string(k) + ".json");
        ASSERT_EQ(part.status, 0) << part.err;
        EXPECT_EQ(part.out, "");
    }
    // Each entry is pasted after --format in both commands, so the first one adds --details to the
    // merge as well.
    for (const std::string format : {"json --details", "json", "csv", "table"}) {
        ProgramRun single = backtest(run + " --jobs 2 --format " + format + " --svg single.svg");
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_EQ(single.err, "");
        // The parts are named out of order, so equal output also shows that their order on the
        // command line does not matter.
        ProgramRun merged =
            backtest("--merge part1.json part2.json part0.json --format " + format + " --svg merged.svg");
        ASSERT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(merged.out, single.out) << format;
        EXPECT_EQ(readFile(folder() / "merged.svg"), readFile(folder() / "single.svg")) << format;
    }
    // The chart names every record as the dashboard does, and the always-Banker line.
    const std::string svg = readFile(folder() / "single.svg");
    // The brackets pin a label to an element's whole text; the last label is open at the end, so
    // more text may follow it.
    for (const char* label : {">3차 다항 회귀<", ">로지스틱 회귀<", ">푸리에 급수<", ">마르코프 모델<", ">스플라인 보간<",
                              ">가우시안 프로세스<", ">최종 추천<", ">항상 뱅커<", ">항상 플레이어<", ">always Banker "})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    // How the shoes are spread over threads must not show in the output. No --format is given, and
    // output to a file selects JSON.
    ProgramRun oneJob = backtest(run + " --jobs 1 --details");
    ProgramRun twoJobs = backtest(run + " --jobs 2 --details");
    EXPECT_EQ(oneJob.out, twoJobs.out);
    EXPECT_TRUE(oneJob.out.starts_with("{\n  \"seed\": 8086,\n  \"shoes\": 25,\n")) << oneJob.out.substr(0, 80);
}

TEST(BacktestProgram, BadOptionsGetTheUsageAndStatusTwo) {
    for (const std::string args : {"--shoes 0", "--merge", "--frobnicate", "--format=yaml"}) {
        ProgramRun r = backtest(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_TRUE(r.err.starts_with("orvane-backtest: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with(usage)) << r.err;
    }
    ProgramRun help = backtest("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
}

TEST(BacktestProgram, ADrawnSeedIsPrintedAndNothingElseGoesToAFileOrAPipe) {
    ProgramRun r = backtest("--shoes 2 --jobs 1");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.err.starts_with("orvane-backtest: seed ")) << r.err;
    ASSERT_TRUE(r.err.ends_with("\n"));
    // The prefix "orvane-backtest: seed " is 22 characters and the newline is one more, hence 23.
    // With seed 5 the line has 24 characters, which leaves substr(22, 1), the "5".
    const std::string seed = r.err.substr(22, r.err.size() - 23);
    EXPECT_TRUE(r.out.starts_with("{\n  \"seed\": " + seed + ",\n")) << r.out.substr(0, 60);
    // The same seed again gives the same report, without the line.
    ProgramRun again = backtest("--shoes 2 --jobs 2 --seed " + seed);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, r.out);
}

// script(1) gives the program a terminal for both its output and its error stream.
TEST(BacktestProgram, OnATerminalTheReportIsATableWithAProgressBarBesideIt) {
    const auto out = folder() / "terminal";
    // -c names the command, -e passes its exit status on, -q drops script's own messages, and
    // /dev/null takes the typescript. The terminal turns each \n into \r\n, which is why the
    // expected lines end that way.
    const std::string command = "script -qec \"'" + std::string(std::getenv("ORVANE_BIN_DIR")) +
                                "/orvane-backtest' --shoes 30 --seed 5 --jobs 2\" /dev/null >'" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string screen = readFile(out);
    EXPECT_NE(screen.find("\r[##############################] 30/30 shoes  "), std::string::npos) << screen;
    EXPECT_NE(screen.find("30 shoes, seed 5\r\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("record              predictions         hits  hit rate  95 % interval        per unit  vs Banker (points)          verdict\r\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("\"seed\""), std::string::npos);
}

TEST(BacktestProgram, FilesThatCannotBeWrittenOrReadEndWithStatusOne) {
    // The seed is given so that no seed line comes before the message, which is compared whole.
    ProgramRun out = backtest("--shoes 1 --seed 1 --out no-such-folder/r.json");
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.err, "orvane-backtest: no-such-folder/r.json: cannot be written (No such file or directory)\n");
    ProgramRun merge = backtest("--merge nothing-here.json");
    EXPECT_EQ(merge.status, 1);
    EXPECT_EQ(merge.err, "orvane-backtest: nothing-here.json: cannot be read\n");
}

TEST(BacktestProgram, AReportThatCannotBeWrittenWholeLeavesTheEarlierFilesAsTheyWere) {
    ProgramRun first = backtest("--shoes 2 --seed 3 --out kept.json --svg kept.svg");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string report = readFile(folder() / "kept.json"), chart = readFile(folder() / "kept.svg");
    // The chart cannot be written: the report stays the earlier one too.
    ProgramRun noChart = backtest("--shoes 2 --seed 4 --out kept.json --svg no-such-folder/c.svg");
    EXPECT_EQ(noChart.status, 1);
    EXPECT_EQ(noChart.err, "orvane-backtest: no-such-folder/c.svg: cannot be written (No such file or directory)\n");
    EXPECT_EQ(readFile(folder() / "kept.json"), report);
    // The same seed with a writable chart does change both files, which proves that the unchanged
    // report above was not just an equal one.
    ProgramRun second = backtest("--shoes 2 --seed 4 --out kept.json --svg kept.svg");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(readFile(folder() / "kept.json"), report);
    EXPECT_NE(readFile(folder() / "kept.svg"), chart);
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".kept")) << "temporary file left: " << entry.path();
}

TEST(BacktestProgram, AFullStandardOutputEndsWithStatusOne) {
    // On Linux each write to /dev/full fails with ENOSPC, so no real disk has to be filled.
    const std::string command = "'" + std::string(std::getenv("ORVANE_BIN_DIR")) +
                                "/orvane-backtest' --shoes 1 --seed 1 --jobs 1 >/dev/full 2>'" +
                                (folder() / "full-err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(folder() / "full-err"), "orvane-backtest: standard output: No space left on device\n");
}

// A small file system of its own, mounted in a mount namespace of the test's, filled to the last byte.
TEST(BacktestProgram, OnAFullFileSystemTheEarlierReportStaysWhole) {
    // Mounting takes root, and a container may still forbid unshare, so the command is tried
    // before the test relies on it.
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs root and mount namespaces";
    const auto mount = folder() / "small-fs";
    const auto result = folder() / "small-fs-result";
    std::filesystem::create_directories(mount);
    const std::string bin = std::string(std::getenv("ORVANE_BIN_DIR")) + "/orvane-backtest";
    // The mount is seen inside the namespace only and goes away with it, so what the test compares
    // is copied to result, outside the small file system, where there is also room. The script
    // passes through two shells: the backslash before $? keeps the outer one from expanding it, so
    // the inner one does, after the program has run.
    const std::string script = "set -u; mount -t tmpfs -o size=256k tmpfs '" + mount.string() + "' || exit 9; cd '" +
                               mount.string() + "'; '" + bin + "' --shoes 2 --seed 1 --jobs 1 --out r.json --svg r.svg; " +
                               "cat r.json > '" + result.string() + ".before'; " +
                               "cat /dev/zero > filler 2>/dev/null; '" + bin +
                               "' --shoes 3 --seed 2 --jobs 1 --details --out r.json --svg r.svg 2>'" +
                               result.string() + ".err'; echo \\$? > '" + result.string() + ".status'; " +
                               "cat r.json > '" + result.string() + ".after'; ls -A > '" + result.string() + ".ls'";
    const std::string command = "unshare -m sh -c \"" + script + "\"";
    // Zero is the status of the script's last command, ls; the program's own status is read from a
    // file.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(result.string() + ".status"), "1\n");
    EXPECT_EQ(readFile(result.string() + ".err"), "orvane-backtest: r.json: cannot be written (No space left on device)\n");
    const std::string before = readFile(result.string() + ".before");
    EXPECT_TRUE(before.starts_with("{\n  \"seed\": 1,\n  \"shoes\": 2,")) << before.substr(0, 60);
    EXPECT_EQ(readFile(result.string() + ".after"), before);
    // ls -A also lists names that start with a dot, so a leftover temporary file would show here.
    EXPECT_EQ(readFile(result.string() + ".ls"), "filler\nr.json\nr.svg\n") << "no temporary file left";
}

} // namespace
} // namespace orvane::backtest
