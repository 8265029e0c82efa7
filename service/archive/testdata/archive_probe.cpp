// With --open, opens an archive file and ends: the migration test kills it in the middle.
// Otherwise hands the archive one scored turn every few milliseconds, forever, and notes in a progress file
// each turn it handed over with the time it did: the kill test ends it outright in the middle. Started
// again, it does what the service does after a restart: reads the whole shoe so far (up to the last
// turn the progress file names) and scores it again from turn 11.
#include "archive/archive.hpp"
#include "archive/schema.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace orvane::archive;

namespace {

char letterOf(int hand) {
    return (hand * 7 % 5) < 2 ? 'P' : 'B';
}

int lastHandedTurn(const char* progressFile) {
    int turn = 0;
    long long ms = 0;
    FILE* in = std::fopen(progressFile, "r");
    if (!in) return 0;
    while (std::fscanf(in, "%d %lld", &turn, &ms) == 2) {
    }
    std::fclose(in);
    return turn;
}

ScoredTurn scoredTurn(int turn) {
    const std::string actual = letterOf(turn) == 'P' ? "Player" : "Banker";
    ScoredTurn scored{turn, actual, {}};
    for (int s = 0; s < 6; ++s) {
        const double p = 0.1 + 0.13 * s;
        const std::string side = p < 0.5 ? "Banker" : "Player";
        scored.predictions.push_back({"strategy " + std::to_string(s), p, side, side == actual});
    }
    return scored;
}

} // namespace

int main(int argc, char** argv) {
    // Only opens the file, as the service's start does (migrating an older one), and ends.
    if (argc == 3 && std::string(argv[1]) == "--open")
        return openArchiveFile(argv[2], std::chrono::system_clock::now()) ? 0 : 1;
    if (argc != 3) {
        std::fprintf(stderr, "usage: archive_probe <archive file> <progress file>\n");
        return 2;
    }
    if (!openArchive(argv[1])) return 1;
    const int resumeAfter = lastHandedTurn(argv[2]);
    const int progress = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (progress < 0) return 1;

    const char* source = "http://127.0.0.1:8090/table/1";
    std::string letters;
    for (int hand = 1; hand <= std::max(10, resumeAfter); ++hand)
        letters += letterOf(hand);
    recordRoad(TableKey{}, letters, true, source);
    for (int turn = 11;; ++turn) {
        if (turn > resumeAfter) {
            letters += letterOf(turn);
            recordRoad(TableKey{}, letters, false, source);
        }
        recordScoredTurn(0, scoredTurn(turn));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const std::string line = std::to_string(turn) + " " + std::to_string(ms) + "\n";
        if (::write(progress, line.data(), line.size()) < 0) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
