/*
 * The pool keeps only weak references to the engines it starts, so it never keeps one alive
 * itself, and enters each in the per-user record. Each engine removes its own entry through the
 * end callback set in start(), which holds the record by shared pointer and so still works after
 * the pool is gone.
 */
#include "convert/EnginePool.h"

#include "shell/RunError.h"

#include <QCoreApplication>
#include <algorithm>

namespace orv {

// m_record is built from m_options after the move, which relies on m_options being declared before
// m_record.
EnginePool::EnginePool(EngineOptions options)
    : m_options(std::move(options)),
      m_record(std::make_shared<EngineRecord>(m_options.recordFolder)) {}

EnginePool::~EnginePool() {
    std::vector<std::weak_ptr<Engine>> started;
    {
        // The list is taken under the lock and the engines are ended after it is released; engines
        // nobody references any more are skipped.
        std::lock_guard lock(m_mutex);
        started.swap(m_started);
    }
    for (const auto& weak : started)
        if (auto engine = weak.lock())
            engine->end();
}

std::shared_ptr<Engine> EnginePool::start() {
    std::shared_ptr<Engine> engine = Engine::start(m_options);
    const EngineEntry entry{engine->pipeName(), engine->pid(), QCoreApplication::applicationPid()};
    try {
        m_record->add(entry);
    } catch (const RunError& e) {
        // The engine is ended before the error leaves, so a failed record entry leaves no engine
        // running.
        engine->end();
        throw RunError(
            err::CannotCreateObject,
            QStringLiteral("Cannot start the LibreOffice engine: %1").arg(e.description()));
    }
    engine->setOnEnd([record = m_record, pipe = entry.pipeName] { record->remove(pipe); });
    std::lock_guard lock(m_mutex);
    std::erase_if(m_started, [](const std::weak_ptr<Engine>& w) { return w.expired(); });
    m_started.push_back(engine);
    return engine;
}

std::vector<std::shared_ptr<Engine>> EnginePool::running() {
    std::vector<std::shared_ptr<Engine>> result;
    std::lock_guard lock(m_mutex);
    for (auto it = m_started.rbegin(); it != m_started.rend(); ++it)
        if (auto engine = it->lock(); engine && engine->isRunning())
            result.push_back(engine);
    return result;
}

std::shared_ptr<Engine> EnginePool::attachOther() {
    const qint64 self = QCoreApplication::applicationPid();
    for (const EngineEntry& entry : m_record->live()) {
        if (entry.ownerPid == self)
            continue;
        if (auto engine = Engine::attach(entry, m_options))
            return engine;
    }
    return nullptr;
}

void EnginePool::retire(const std::shared_ptr<Engine>& engine) {
    if (engine)
        engine->end();
}

} // namespace orv
