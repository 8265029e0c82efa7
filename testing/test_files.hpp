#pragma once

// Whole-file reads and writes for tests that prepare or inspect files in their temporary folder.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvane::test {

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

} // namespace orvane::test
