#pragma once

// What the archive route tests share: the real road store, pipeline, archive and HTTP front on a
// file in the test's own folder.
#include "shell/front_key.hpp"
#include "shell/http_server.hpp"
#include "shell/routes.hpp"
#include "shell/test_client.hpp"

#include "archive/archive.hpp"
#include "base/config.hpp"
#include "base/json_read.hpp"
#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "engine/engine.hpp"
#include "engine/pipeline_test_support.hpp"
#include "reader/road_store.hpp"

#include "picks/overall_pick.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvane::archive_testing {

using engine::testing_support::makeRoad;
using test::httpRequest;
namespace fs = std::filesystem;

using front_testing::key;
inline const std::string source = "http://127.0.0.1:8090/table/1";
// Two shoes' worth of hands as a table deals them.
inline const std::string shoeA = "PBBPBBBPPBPBPPBBBPBPBBPPPBPBBPBPBPPBBBBP";
inline const std::string shoeB = "BPPBPBBBPBPBPPBB";

struct Tally {
    std::int64_t predictions = 0, hits = 0;
    std::int64_t playerHits = 0, playerMisses = 0; // on its Player picks
};

class ArchiveRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        setConfig(ServiceConfig{key, "s", "", "", ""});
        road::resetForTests();
        engine::resetForTests();
        engine::installSessionReset();
        archive::installArchiveHooks();
        file = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name() /
               "orvane.db";
        fs::remove_all(file.parent_path());
        ASSERT_TRUE(archive::openArchive(file));
        road::setRoadSource(source);
        auto started = shell::startServer("127.0.0.1", 0, shell::buildRouteTable());
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
    }
    void TearDown() override {
        server->stop();
        archive::closeArchive();
        road::resetForTests();
        engine::resetForTests();
    }

    nlohmann::json get(const std::string& target) {
        auto reply = httpRequest(server->port(), "GET", target, {{"X-API-Key", key}});
        EXPECT_EQ(reply.status, 200) << target << ": " << reply.body;
        auto parsed = json::parseWhole(reply.body);
        EXPECT_TRUE(parsed) << reply.body;
        return parsed ? *parsed : nlohmann::json{};
    }

    // Reads the road, asks for the predictions as the client does and waits until the archive has them.
    nlohmann::json readAndPredict(const std::string& letters) {
        road::updateSvgData(makeRoad(letters));
        auto answer = get("/api/predict");
        archive::flushArchive();
        return answer["history"];
    }

    // The restart of the service: memory is gone, the file stays.
    void restart() {
        archive::closeArchive();
        road::resetForTests();
        engine::resetForTests();
        ASSERT_TRUE(archive::openArchive(file));
        road::setRoadSource(source);
    }

    fs::path file;
    std::unique_ptr<shell::Server> server;
    log::Capture logs;
};

inline std::map<std::string, Tally> talliesOf(const nlohmann::json& history) {
    std::map<std::string, Tally> out;
    for (const auto& h : history) {
        auto& t = out[h["strategy"].get<std::string>()];
        ++t.predictions;
        t.hits += h["isCorrect"].get<bool>() ? 1 : 0;
        if (h["probabilities"]["Player"].get<double>() >= 0.5) ++(h["isCorrect"].get<bool>() ? t.playerHits : t.playerMisses);
    }
    return out;
}

// The turns of a history on which the card showed a side, by its rule over the answer's values.
inline std::map<std::int64_t, std::string> overallPicksOf(const nlohmann::json& history, bool newestFirst = true) {
    std::map<std::int64_t, std::vector<picks::Prediction>> byTurn;
    for (const auto& h : history)
        byTurn[h["turn"].get<std::int64_t>()].push_back(
            {{picks::Side::Banker, h["probabilities"]["Banker"].get<double>()},
             {picks::Side::Player, h["probabilities"]["Player"].get<double>()}});
    std::map<std::int64_t, std::string> out;
    for (auto& [turn, predictions] : byTurn) {
        if (newestFirst) std::ranges::reverse(predictions); // as the answer lists each turn's records
        const auto pick = picks::overallPick(predictions);
        if (pick.picksSide()) out[turn] = pick.label == picks::Overall::Label::Player ? "Player" : "Banker";
    }
    return out;
}

inline std::int64_t count(const std::string& letters, char c) {
    return std::ranges::count(letters, c);
}

// The expected lifetime record of one strategy, from what the prediction answers reported.
inline void expectRecord(const nlohmann::json& record, const std::string& name, Tally t) {
    EXPECT_EQ(record["strategy"], name);
    EXPECT_EQ(record["predictions"], t.predictions) << name;
    EXPECT_EQ(record["hits"], t.hits) << name;
    ASSERT_GT(t.predictions, 0);
    EXPECT_DOUBLE_EQ(record["hitRate"].get<double>(), double(t.hits) / double(t.predictions)) << name;
    EXPECT_LT(record["low"].get<double>(), record["hitRate"].get<double>());
    EXPECT_GT(record["high"].get<double>(), record["hitRate"].get<double>());
    // Beside always-Banker on the same turns: only the Player picks part from it.
    const auto& versus = record["versusBanker"];
    EXPECT_DOUBLE_EQ(versus["difference"].get<double>(), double(t.playerHits - t.playerMisses) / double(t.predictions))
        << name;
    EXPECT_LE(versus["low"].get<double>(), versus["difference"].get<double>());
    EXPECT_GE(versus["high"].get<double>(), versus["difference"].get<double>());
    EXPECT_EQ(versus["verdict"], "tooFew") << "fewer than 100 turns get no verdict";
}

} // namespace orvane::archive_testing
