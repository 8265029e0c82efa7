// How long one poll of the road data provider keeps the UI thread busy with a full shoe of 600
// results: the road reply decoded and compared, the results remapped when the road changed, the
// predictions applied and the local cache written. The service is a scripted server on loopback in
// a thread of its own, so its work is not counted; nothing listens to the provider.
//
// The time reported is the UI thread's busy time (wall clock, blocking disk syncs included): the
// direct call of fetchSvgData() plus every event the UI thread handles until the poll has settled.
// Waiting for the network or for a background thread is not counted. The counter ui_cpu_ms is the
// UI thread's processor time over the same spans: on a loaded machine the wall time also holds the
// time the thread waited for a processor, and a blocking sync shows only in the wall time.

#include "providers/svg_data_provider.hpp"
#include "testing/manual_clock.hpp"
#include "testing/provider_fixture.hpp"
#include "testing/scripted_server.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

using namespace tivra;
using namespace tivra::testing;

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Adds up the wall and processor time the UI thread spends handling events (outermost dispatches
// only).
class MeteredApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread() || _depth > 0)
            return dispatch(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuNs();
        const bool handled = dispatch(receiver, event);
        busyNs += timer.nsecsElapsed();
        busyCpuNs += threadCpuNs() - cpuBefore;
        return handled;
    }

    qint64 busyNs = 0;
    qint64 busyCpuNs = 0;

private:
    bool dispatch(QObject* receiver, QEvent* event)
    {
        ++_depth;
        const bool handled = QApplication::notify(receiver, event);
        --_depth;
        return handled;
    }

    int _depth = 0;
};

MeteredApplication* app() { return static_cast<MeteredApplication*>(QCoreApplication::instance()); }

// Scripted replies set from the UI thread while the server lives in its own.
void setReply(ScriptedServer& server, const QByteArray& path, HttpReply reply)
{
    QMetaObject::invokeMethod(
        &server, [&server, path, reply] { server.setReply(path, reply); }, Qt::BlockingQueuedConnection);
}

struct Rig {
    QTemporaryDir dir;
    QThread serverThread;
    ScriptedServer* server = new ScriptedServer;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<SvgDataProvider> provider;
    QByteArray roads[2];

    Rig()
    {
        // The same shoe with its newest hand read the other way round.
        auto second = roadOfLength(600, "2");
        const bool player = second.back().text == QLatin1String("P");
        second.back().text = player ? QStringLiteral("B") : QStringLiteral("P");
        second.back().type = player ? QStringLiteral("banker-circle") : QStringLiteral("player-circle");
        roads[0] = roadJson(roadOfLength(600, "2"));
        roads[1] = roadJson(second);
        std::vector<ScoredTurn> history;
        for (const auto& s : sixStrategies())
            for (std::int64_t turn = 600; turn > 500; --turn)
                history.push_back({turn, s.strategy, s.player, QStringLiteral("Banker"), turn % 2 == 0});
        server->setReply("/api/svgdata", {200, roads[0]});
        server->setReply("/api/predict", {200, predictJson(sixStrategies(), history)});
        server->moveToThread(&serverThread);
        serverThread.start();
        api = std::make_unique<ApiService>(server->url(), QStringLiteral("bench-key"));

        SvgDataProvider::Dependencies deps;
        deps.api = api.get();
        deps.clock = std::make_shared<ManualClock>(std::chrono::system_clock::now());
        deps.store = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("tivra.ini")));
        deps.isOffline = [] { return false; };
        deps.startPolling = false;
        provider = std::make_unique<SvgDataProvider>(std::move(deps));
        settle();
    }

    ~Rig()
    {
        provider.reset();
        QMetaObject::invokeMethod(server, [this] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    }

    struct Busy {
        qint64 wallNs = 0;
        qint64 cpuNs = 0;
    };

    // Runs the event loop until the provider has nothing left in flight; answers the UI thread's
    // busy time.
    Busy poll()
    {
        bool finished = false;
        auto connection = QObject::connect(provider.get(), &SvgDataProvider::pollFinished, [&] { finished = true; });
        app()->busyNs = 0;
        app()->busyCpuNs = 0;
        QElapsedTimer call;
        call.start();
        const qint64 cpuBefore = threadCpuNs();
        provider->fetchSvgData();
        const Busy direct{call.nsecsElapsed(), threadCpuNs() - cpuBefore};
        while (!finished || provider->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        QObject::disconnect(connection);
        return {direct.wallNs + app()->busyNs, direct.cpuNs + app()->busyCpuNs};
    }

    void settle() { QCoreApplication::processEvents(); }
};

void report(benchmark::State& st, Rig::Busy busy, double& cpuNs)
{
    st.SetIterationTime(static_cast<double>(busy.wallNs) / 1e9);
    cpuNs += static_cast<double>(busy.cpuNs);
}

void reportCpu(benchmark::State& st, double cpuNs)
{
    st.counters["ui_cpu_ms"] = benchmark::Counter(cpuNs / 1e6, benchmark::Counter::kAvgIterations);
}

// Every poll brings a road whose newest hand differs from the one shown.
void BM_PollChangedRoad600(benchmark::State& st)
{
    Rig rig;
    rig.poll();
    int i = 1;
    double cpuNs = 0;
    for (auto _ : st) {
        setReply(*rig.server, "/api/svgdata", {200, rig.roads[i]});
        report(st, rig.poll(), cpuNs);
        i ^= 1;
    }
    reportCpu(st, cpuNs);
}
BENCHMARK(BM_PollChangedRoad600)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// Every poll brings the road already shown.
void BM_PollUnchangedRoad600(benchmark::State& st)
{
    Rig rig;
    rig.poll();
    double cpuNs = 0;
    for (auto _ : st)
        report(st, rig.poll(), cpuNs);
    reportCpu(st, cpuNs);
}
BENCHMARK(BM_PollUnchangedRoad600)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    MeteredApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
