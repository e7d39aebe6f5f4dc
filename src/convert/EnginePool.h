#pragma once

#include "convert/Engine.h"
#include "convert/EngineOptions.h"
#include "convert/EngineRecord.h"

#include <memory>
#include <mutex>
#include <vector>

namespace orv {

// The one place that starts, finds and ends engines. Engines it starts are entered in the
// per-user record while they run; engines of other processes are found there. Engines are
// shared: an engine ends when the last reference to it goes (Engine's destructor), or earlier
// through retire(). Every engine this pool started is ended when the pool goes.
class EnginePool {
public:
    explicit EnginePool(EngineOptions options);
    ~EnginePool();
    EnginePool(const EnginePool&) = delete;
    EnginePool& operator=(const EnginePool&) = delete;

    const EngineOptions& options() const { return m_options; }

    // A new engine of this process, answering and entered in the record. Call on the thread
    // that owns the pool (see Engine::start). Throws RunError 429.
    std::shared_ptr<Engine> start();
    // The running engines this pool started, most recent first.
    std::vector<std::shared_ptr<Engine>> running();
    // A new connection to the most recent engine that another process of this user started
    // and that answers; nullptr when there is none.
    std::shared_ptr<Engine> attachOther();
    // Ends an engine nobody needs any more.
    void retire(const std::shared_ptr<Engine>& engine);

private:
    EngineOptions m_options;
    std::shared_ptr<EngineRecord> m_record;
    std::mutex m_mutex;
    std::vector<std::weak_ptr<Engine>> m_started; // oldest first
};

} // namespace orv
