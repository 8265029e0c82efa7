#include "providers/store_worker.hpp"

namespace tivra {

StoreWorker::StoreWorker(std::shared_ptr<PreferenceStore> store) : _store(std::move(store)) {
    // One thread: jobs run in the order they were handed over.
    _pool.setMaxThreadCount(1);
    // Keep the thread between polls instead of starting one per save.
    _pool.setExpiryTimeout(-1);
}

StoreWorker::~StoreWorker() { waitForIdle(); }

void StoreWorker::waitForIdle() { _pool.waitForDone(); }

} // namespace tivra
