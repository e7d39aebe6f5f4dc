/*
 * Manages engine lifetimes. start() reuses a warm idle engine or launches a fresh one, which it
 * tracks in m_started, then enters the engine in the shared record. retire() either ends an engine
 * or parks it in m_idle, out of the record. A single-shot Qt timer ends idle engines once they
 * pass the idle limit. m_started holds weak pointers under a mutex, so abort() can kill every
 * started engine from another thread, after which track() refuses new ones.
 */
#include "engine/EnginePool.h"

#include "base/RunError.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <csignal>

namespace orv {

using namespace std::chrono;

EnginePool::EnginePool(EngineOptions options)
    : m_options(std::move(options)),
      m_record(std::make_shared<EngineRecord>(m_options.recordFolder)) {}

EnginePool::~EnginePool() {
    // The reaper goes first so it cannot fire during teardown; the started list is taken under the
    // lock but the engines are ended outside it.
    m_reaper.reset();
    m_idle.clear();
    std::vector<std::weak_ptr<Engine>> started;
    {
        std::lock_guard lock(m_mutex);
        started.swap(m_started);
    }
    for (const auto& weak : started)
        if (auto engine = weak.lock())
            engine->end();
}

void EnginePool::track(const std::shared_ptr<Engine>& engine) {
    std::unique_lock lock(m_mutex);
    if (m_aborted) {
        // Started while the pool was being aborted: it goes the same way.
        lock.unlock();
        engine->signal(SIGKILL);
        throw RunError(
            err::CannotCreateObject,
            QStringLiteral("Cannot start the LibreOffice engine: the program is ending"));
    }
    // Expired entries are pruned on each new engine, so the list does not grow with every engine
    // ever started.
    std::erase_if(m_started, [](const std::weak_ptr<Engine>& w) { return w.expired(); });
    m_started.push_back(engine);
}

void EnginePool::enter(const std::shared_ptr<Engine>& engine) {
    const EngineEntry entry{engine->pipeName(), engine->pid(), QCoreApplication::applicationPid()};
    try {
        m_record->add(entry);
    } catch (const RunError& e) {
        engine->end();
        throw RunError(
            err::CannotCreateObject,
            QStringLiteral("Cannot start the LibreOffice engine: %1").arg(e.description()));
    }
    // The callback keeps its own reference to the record, so the entry can still be removed when
    // the engine outlives the pool.
    engine->setOnEnd([record = m_record, pipe = entry.pipeName] { record->remove(pipe); });
}

std::shared_ptr<Engine> EnginePool::start() {
    std::shared_ptr<Engine> engine = takeIdle();
    if (!engine) {
        engine = Engine::start(m_options);
        track(engine);
    }
    enter(engine);
    return engine;
}

void EnginePool::prestart() {
    // At most one engine is started ahead: while any engine is idle, nothing starts.
    if (!m_idle.empty())
        return;
    try {
        std::shared_ptr<Engine> engine = Engine::launch(m_options);
        track(engine);
        m_idle.push_back({engine, steady_clock::now()});
        armReaper();
    } catch (const RunError&) {
        // The start that needs an engine reports why there is none.
    }
}

std::shared_ptr<Engine> EnginePool::takeIdle() {
    // Newest idle first; engines that already ended are dropped, and ready ones idle past the
    // limit are ended.
    while (!m_idle.empty()) {
        Idle idle = std::move(m_idle.back());
        m_idle.pop_back();
        if (idle.engine->hasEnded())
            continue;
        if (idle.engine->isReady() && steady_clock::now() - idle.since >= m_options.idleLimit) {
            idle.engine->end();
            continue;
        }
        // An engine started ahead of time may still be on its way; one that failed to start
        // says why, as a fresh start would.
        idle.engine->waitUntilReady();
        // It must still answer: an engine that died or hung while it waited is replaced.
        if (idle.engine->isRunning() && idle.engine->openDocuments(m_options.quitLimit) == 0)
            return idle.engine;
        // An engine that fails the check is killed and the next idle one is tried; an empty list
        // yields nullptr, so start() launches a new engine.
        idle.engine->kill();
    }
    return nullptr;
}

bool EnginePool::fitForReuse(Engine& engine) {
    // Every condition must hold; with the default limit of 200, an engine that has opened 200
    // documents is ended.
    return engine.owned() && engine.isRunning() &&
           engine.documentsOpened() < m_options.documentLimit &&
           engine.memoryBytes() < m_options.memoryLimit &&
           engine.openDocuments(m_options.quitLimit) == 0;
}

void EnginePool::retire(const std::shared_ptr<Engine>& engine) {
    if (!engine)
        return;
    // A zero or negative idle limit turns keeping engines warm off entirely.
    if (m_options.idleLimit <= 0ms || !fitForReuse(*engine)) {
        engine->end();
        return;
    }
    // Out of the record: a warm engine is nobody's running application.
    m_record->remove(engine->pipeName());
    m_idle.push_back({engine, steady_clock::now()});
    armReaper();
}

void EnginePool::endIdle() {
    const auto now = steady_clock::now();
    std::vector<Idle> keep;
    // Ends every idle engine whose time is up, keeps the rest in their order, then rearms the
    // timer for the next oldest.
    for (Idle& idle : m_idle) {
        if (now - idle.since >= m_options.idleLimit)
            idle.engine->end();
        else
            keep.push_back(std::move(idle));
    }
    m_idle.swap(keep);
    if (!m_idle.empty())
        armReaper();
}

void EnginePool::armReaper() {
    if (m_idle.empty())
        return;
    if (!m_reaper) {
        m_reaper = std::make_unique<QTimer>();
        m_reaper->setSingleShot(true);
        QObject::connect(m_reaper.get(), &QTimer::timeout, [this] { endIdle(); });
    }
    // m_idle is oldest first, so its front expires first. Example: idle for 50 s under a 60 s
    // limit gives a 10010 ms wait; an overdue engine gives 10 ms.
    const auto oldest = m_idle.front().since + m_options.idleLimit;
    const auto wait = duration_cast<milliseconds>(oldest - steady_clock::now());
    m_reaper->start(static_cast<int>(std::max<qint64>(wait.count(), 0)) + 10);
}

void EnginePool::abort() noexcept {
    std::lock_guard lock(m_mutex);
    // Only sends signals: engines are not waited for or dropped here, and the flag makes later
    // track() calls kill and refuse.
    m_aborted = true;
    for (const auto& weak : m_started)
        if (auto engine = weak.lock())
            engine->signal(SIGKILL);
}

std::vector<std::shared_ptr<Engine>> EnginePool::running() {
    std::vector<std::shared_ptr<Engine>> result;
    std::lock_guard lock(m_mutex);
    // Walked backwards so the most recently started engine comes first.
    for (auto it = m_started.rbegin(); it != m_started.rend(); ++it)
        if (auto engine = it->lock(); engine && engine->isRunning())
            result.push_back(engine);
    return result;
}

std::shared_ptr<Engine> EnginePool::attachOther() {
    const qint64 self = QCoreApplication::applicationPid();
    for (const EngineEntry& entry : m_record->live()) {
        // Engines of this process are skipped; the first other entry that Engine::attach connects
        // to is returned.
        if (entry.ownerPid == self)
            continue;
        if (auto engine = Engine::attach(entry, m_options))
            return engine;
    }
    return nullptr;
}

} // namespace orv
