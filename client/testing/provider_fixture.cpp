/*
 * Builds the service's JSON answers and runs a real provider against them over loopback. A test
 * scripts the replies on `server`, calls start() to build the API client and the provider, then
 * poll() to carry one fetch to its end before it looks at the results. Fields such as `timeLimit`,
 * `live` and the askFor flags are read by start(), so they must be set before it, while `offline`
 * is looked up at each call and may change later.
 */
#include "testing/provider_fixture.hpp"

#include <QUrl>

#include "testing/wait.hpp"

namespace tivra::testing {

using Json = nlohmann::ordered_json;

QByteArray roadJson(const std::vector<Rec>& road) {
    Json array = Json::array();
    for (const Rec& r : road) {
        Json record = Json::object();
        record["DataX"] = r.dataX.toStdString();
        record["DataY"] = r.dataY.toStdString();
        record["Text"] = r.text.toStdString();
        record["Type"] = r.type.toStdString();
        record["Selector"] = "svg > g";
        record["Element"] = "<circle/>";
        array.push_back(record);
    }
    return QByteArray::fromStdString(array.dump());
}

// DataY runs from 0 to 5 and starts over at the seventh record. For example, roadOf("PBT", "7")
// gives DataX 7, 1, 2 and DataY 0, 1, 2, with the T typed "other".
std::vector<Rec> roadOf(const QString& pattern, const QString& firstX) {
    std::vector<Rec> road;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString text = pattern.mid(i, 1);
        const QString type = text == QLatin1String("P")   ? QStringLiteral("player-circle")
                             : text == QLatin1String("B") ? QStringLiteral("banker-circle")
                                                          : QStringLiteral("other");
        road.push_back({i == 0 ? firstX : QString::number(i), QString::number(i % 6), text, type});
    }
    return road;
}

// Every third letter is P: a length of 5 gives BBPBB. Zero or less gives an empty road.
std::vector<Rec> roadOfLength(int n, const QString& firstX) {
    QString pattern;
    for (int i = 0; i < n; ++i) pattern += (i % 3 == 2) ? QLatin1Char('P') : QLatin1Char('B');
    return roadOf(pattern, firstX);
}

namespace {
// The two sides sum to 1, so a player value of 0.25 gives the banker 0.75.
Json odds(double player) {
    Json table = Json::object();
    table["Banker"] = 1 - player;
    table["Player"] = player;
    return table;
}
} // namespace

QByteArray predictJson(const std::vector<StrategyOdds>& next, const std::vector<ScoredTurn>& history) {
    Json answer = Json::object();
    // Set up as an array before the loop, so that an empty list is sent as [] and not left out.
    answer["nextPredictions"] = Json::array();
    for (const auto& p : next)
        answer["nextPredictions"].push_back({{"strategy", p.strategy.toStdString()}, {"probabilities", odds(p.player)}});
    answer["history"] = Json::array();
    for (const auto& h : history)
        answer["history"].push_back({{"turn", h.turn},
                                     {"strategy", h.strategy.toStdString()},
                                     {"probabilities", odds(h.player)},
                                     {"actualOutcome", h.actual.toStdString()},
                                     {"isCorrect", h.correct}});
    return QByteArray::fromStdString(answer.dump()) + '\n';
}

QByteArray tablesJson(const std::vector<TableRow>& tables) {
    auto list = nlohmann::ordered_json::array();
    // Unset ties, and the last hand of a table without hands, are sent as null and not left out.
    // The fixed time equals startMillis, where the manual clock begins.
    for (const TableRow& t : tables)
        list.push_back({{"id", t.id.toStdString()},
                        {"title", t.title.toStdString()},
                        {"url", t.id.toStdString() + "?lang=ko"},
                        {"hands", t.hands},
                        {"ties", t.ties ? nlohmann::ordered_json(*t.ties) : nullptr},
                        {"lastHandAt", t.hands > 0 ? nlohmann::ordered_json(1'700'000'000'000) : nullptr},
                        {"state", t.state.toStdString()},
                        {"focused", t.focused}});
    return QByteArray::fromStdString(list.dump());
}

// Colons, slashes, spaces and parentheses are all escaped: an id ending in "2 (2)" ends in
// "2%20%282%29". ScriptedServer compares paths with their query, so a reply for a table must be
// set under exactly this string.
QByteArray tablePath(const QByteArray& path, const QString& id) {
    return path + "?table=" + QUrl::toPercentEncoding(id);
}

std::vector<StrategyOdds> sixStrategies() {
    return {{QStringLiteral("3차 다항 회귀"), 0.542},   {QStringLiteral("로지스틱 회귀"), 0.0542},
            {QStringLiteral("푸리에 급수"), 1.0},      {QStringLiteral("마르코프 모델"), 0.5},
            {QStringLiteral("스플라인 보간"), 0}, {QStringLiteral("가우시안 프로세스"), 0.61}};
}

void ProviderTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // The history is reached through static calls and not through a fixture member, so it is
    // cleared before and after each test to keep one from seeing another's.
    PredictionHistoryManager::clearAll();
    clock = std::make_shared<ManualClock>(std::chrono::system_clock::time_point(std::chrono::milliseconds(startMillis)));
    store = std::make_shared<PreferenceStore>(storePath());
    servePredictions(predictJson({}, {}));
}

void ProviderTest::TearDown() {
    // The provider holds a plain pointer to the API client, so it must go first.
    provider.reset();
    api.reset();
    PredictionHistoryManager::clearAll();
}

void ProviderTest::start(std::shared_ptr<PreferenceStore> storeOverride) {
    // On a second start() the old provider must go before the API client it points to is replaced.
    provider.reset();
    api = std::make_unique<ApiService>(server.url(), QStringLiteral("test-key"), timeLimit);
    SvgDataProvider::Dependencies deps;
    deps.api = api.get();
    deps.clock = clock;
    deps.store = storeOverride ? storeOverride : store;
    deps.isOffline = [this] { return offline; };
    // Without polling of its own, the provider fetches the road when the test calls poll().
    deps.startPolling = false;
    deps.fetchLifetimeStats = askForLifetimeStats;
    deps.fetchReading = askForReading;
    deps.fetchTables = askForTables;
    deps.live = live;
    provider = std::make_unique<SvgDataProvider>(std::move(deps));
    provider->waitForCacheWrites();
    // Attached last, so changes() leaves out whatever happened while the provider was being built.
    _changes = std::make_unique<QSignalSpy>(provider.get(), &SvgDataProvider::changed);
}

void ProviderTest::poll() {
    // The spy must exist before the fetch, which might finish at once. wait() sees only later
    // signals, hence the look at count() first. A failed ASSERT leaves this method only; the
    // calling test goes on.
    QSignalSpy finished(provider.get(), &SvgDataProvider::pollFinished);
    provider->fetchSvgData();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000)) << "the poll did not finish";
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); })) << "the predictions did not come";
    provider->waitForCacheWrites();
}

QString ProviderTest::stored(const QString& key) {
    // A second store on the same path shows what has reached the file, not what `store` may hold
    // in memory. The two markers keep a failed read apart from a missing key.
    auto value = PreferenceStore(storePath()).getString(key);
    if (!value) return QStringLiteral("<error: %1>").arg(value.error());
    return value->value_or(QStringLiteral("<none>"));
}

QStringList ProviderTest::outcomes() const {
    QStringList words;
    for (const auto& r : provider->results()) words << r.outcome;
    return words;
}

} // namespace tivra::testing
