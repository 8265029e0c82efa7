#pragma once

#include "providers/preference_store.hpp"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace tivra {

// Runs preference-store work on one background thread, one job at a time in the order handed over,
// so that disk writes and syncs never hold up the UI thread. Each job's outcome is handed to `done`
// on the thread of `context`, which must outlive the worker (the owner destroys the worker first).
class StoreWorker {
public:
    explicit StoreWorker(std::shared_ptr<PreferenceStore> store);
    ~StoreWorker();
    StoreWorker(const StoreWorker&) = delete;
    StoreWorker& operator=(const StoreWorker&) = delete;

    template <typename Job, typename Done>
    void run(QObject* context, Job job, Done done) {
        _pool.start([store = _store, context, job = std::move(job), done = std::move(done)]() mutable {
            auto outcome = job(*store);
            QMetaObject::invokeMethod(
                context, [done = std::move(done), outcome = std::move(outcome)]() mutable { done(outcome); },
                Qt::QueuedConnection);
        });
    }

    // Blocks until every job handed over so far has run (their outcomes may still be on their way).
    void waitForIdle();

private:
    std::shared_ptr<PreferenceStore> _store;
    QThreadPool _pool;
};

} // namespace tivra
