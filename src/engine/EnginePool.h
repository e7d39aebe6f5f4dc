#pragma once

#include "engine/Engine.h"
#include "engine/EngineOptions.h"
#include "engine/EngineRecord.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;

namespace orv {

// The one place that starts, finds, keeps and ends engines. Engines in use are entered in the
// per-user record; engines of other processes are found there. An engine nobody uses any more is
// kept warm for the next one (idle, out of the record, with no document open) unless it has
// served its number of documents, grown past its memory bound or stopped answering; it ends once
// it has been idle for the idle limit, and every engine this pool started ends when the pool
// goes. Use the pool on the thread that created it.
class EnginePool {
public:
    explicit EnginePool(EngineOptions options);
    ~EnginePool();
    EnginePool(const EnginePool&) = delete;
    EnginePool& operator=(const EnginePool&) = delete;

    const EngineOptions& options() const { return m_options; }

    // An engine of this process, answering and entered in the record: a warm one when there is
    // one, otherwise a new one. Throws RunError 429.
    std::shared_ptr<Engine> start();
    // Starts an engine ahead of time, so that the next start() finds it (nearly) ready. Quiet: a
    // failure shows at the start() that takes it.
    void prestart();
    // The running engines this pool started, most recent first.
    std::vector<std::shared_ptr<Engine>> running();
    // A new connection to the most recent engine that another process of this user started
    // and that answers; nullptr when there is none.
    std::shared_ptr<Engine> attachOther();
    // Takes back an engine nobody needs any more: kept warm when it is fit, ended otherwise.
    void retire(const std::shared_ptr<Engine>& engine);
    // Kills every engine this pool started and refuses to start more; callable from any thread.
    void abort() noexcept;
    // Engines waiting for the next start().
    int idleCount() const { return static_cast<int>(m_idle.size()); }

private:
    struct Idle {
        std::shared_ptr<Engine> engine;
        std::chrono::steady_clock::time_point since;
    };

    void track(const std::shared_ptr<Engine>& engine);
    void enter(const std::shared_ptr<Engine>& engine);
    bool fitForReuse(Engine& engine);
    std::shared_ptr<Engine> takeIdle();
    void endIdle();
    void armReaper();

    EngineOptions m_options;
    std::shared_ptr<EngineRecord> m_record;
    std::mutex m_mutex;
    bool m_aborted = false;                       // under m_mutex
    std::vector<std::weak_ptr<Engine>> m_started; // oldest first
    std::vector<Idle> m_idle;                     // oldest first
    std::unique_ptr<QTimer> m_reaper;
};

} // namespace orv
