#pragma once

// What the pipeline's test files share: a road builder, requests with and without the key, and a
// fixture that starts every test from an empty road store and an empty engine.
#include "engine.hpp"
#include "pipeline.hpp"

#include "base/config.hpp"
#include "base/json_read.hpp"
#include "base/log.hpp"
#include "reader/road_store.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane::engine::testing_support {

inline constexpr const char* apiKey = "k3y-for-tests";
inline constexpr const char* peer = "127.0.0.1:50123";

// A road in Big-road order: 'P' and 'B' are hands, 'x' a circle that is not an outcome.
inline road::Road makeRoad(std::string_view letters, std::string_view elementTag = "") {
    road::Road road;
    int column = -1, row = 0;
    char previous = 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char c = letters[i];
        if (c != previous)
            ++column, row = 0;
        else
            ++row;
        previous = c;
        road::SVGData r;
        r.DataX = std::to_string(column);
        r.DataY = std::to_string(row);
        r.Text = c == 'P' ? "P" : c == 'B' ? "B" : "";
        r.Type = c == 'P' ? "Player" : c == 'B' ? "banker" : "";
        r.Selector = "#road > svg > g:nth-child(" + std::to_string(i + 1) + ")";
        r.Element = "<circle class=\"" + r.Type + "\"" + std::string(elementTag) + ">";
        road.push_back(r);
    }
    return road;
}

inline std::string repeat(std::string_view s, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

inline http::Request request(std::string method = "GET", std::optional<std::string> key = apiKey) {
    http::Request r;
    r.method = std::move(method);
    r.target = "/api/predict?x=1";
    r.path = "/api/predict";
    if (key) r.headers.set("X-API-Key", *key);
    r.remoteAddr = peer;
    return r;
}

inline http::MemoryResponseWriter call(const http::Request& r = request()) {
    http::MemoryResponseWriter w;
    predictHandler(w, r);
    return w;
}

inline nlohmann::json answerOf(const http::MemoryResponseWriter& w) {
    EXPECT_EQ(w.statusCode, 200);
    EXPECT_EQ(w.headers.value("Content-Type"), "application/json");
    EXPECT_FALSE(w.body.empty());
    EXPECT_EQ(w.body.back(), '\n');
    auto parsed = json::parseWhole(w.body);
    EXPECT_TRUE(parsed) << w.body;
    return parsed ? *parsed : nlohmann::json{};
}

inline std::vector<std::int64_t> turnsOf(const nlohmann::json& answer) {
    std::vector<std::int64_t> turns;
    for (const auto& h : answer["history"])
        if (turns.empty() || turns.back() != h["turn"].get<std::int64_t>()) turns.push_back(h["turn"]);
    return turns;
}

inline std::size_t countPrefix(const log::Capture& capture, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& l : capture.lines())
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        setConfig(ServiceConfig{apiKey, "signing", "", ""});
        road::resetForTests();
        resetForTests();
        installSessionReset();
    }
    void TearDown() override {
        road::resetForTests();
        resetForTests();
    }
    // Stores a road as the reader would, without its log lines. Not while a test's own log::Capture
    // lives: captures do not nest, and the outer one would stop receiving lines.
    void setRoad(const road::Road& road) {
        log::Capture quiet;
        road::updateSvgData(road);
    }
};

} // namespace orvane::engine::testing_support
