// orvane-backtest: the six strategies over many simulated shoes, with the engine and the dealing rules
// of the real programs.

#include "backtest/options.hpp"
#include "backtest/program.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace orvane;
    auto options = backtest::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::fprintf(stderr, "orvane-backtest: %s\n%s", options.error().message.c_str(), backtest::usage);
        return 2;
    }
    if (options->help) {
        std::fputs(backtest::usage, stdout);
        return 0;
    }
    return backtest::runBacktest(std::move(*options));
}
