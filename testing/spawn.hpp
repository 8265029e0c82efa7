#pragma once

// Starting helper programs from tests (the service, the demo table, an X server): arguments and
// environment as strings, standard streams to files.
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace orvane::test {

struct SpawnStreams {
    // Files for standard input, output and error; an empty path leaves the test's own in place.
    std::filesystem::path in, out = "/dev/null", err = "/dev/null";
    // The working folder; empty: the test's own.
    std::filesystem::path workDir;
};

// Starts argv[0] (a path) with the environment given, or the test's own when `env` is null. Returns
// the process id, or -1 when it could not start.
inline pid_t spawnProgram(const std::vector<std::string>& args, const std::vector<std::string>* env,
                          const SpawnStreams& streams = {}) {
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (auto& s : strings) out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<std::string> argStrings = args;
    std::vector<std::string> envStrings = env ? *env : std::vector<std::string>{};
    auto argv = pointers(argStrings);
    auto envp = pointers(envStrings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams.in.empty()) posix_spawn_file_actions_addopen(&actions, 0, streams.in.c_str(), O_RDONLY, 0);
    if (!streams.out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!streams.err.empty())
        posix_spawn_file_actions_addopen(&actions, 2, streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!streams.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, streams.workDir.c_str());
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

} // namespace orvane::test
