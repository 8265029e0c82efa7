// Stands in for the desktop client in the service's process tests. It writes its arguments and working
// folder to $TMPDIR/client-args.txt, then exits with FAKE_CLIENT_EXIT after FAKE_CLIENT_AFTER_MS
// milliseconds, or waits until it is ended when FAKE_CLIENT_EXIT is not set.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    {
        std::ofstream out(std::filesystem::path(tmp ? tmp : "/tmp") / "client-args.txt");
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
        out << "cwd=" << std::filesystem::current_path().string() << '\n';
    }
    const char* code = std::getenv("FAKE_CLIENT_EXIT");
    const char* after = std::getenv("FAKE_CLIENT_AFTER_MS");
    if (!code) {
        while (true) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(after ? std::atoi(after) : 0));
    return std::atoi(code);
}
