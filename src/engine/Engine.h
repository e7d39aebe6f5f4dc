#pragma once

#include "engine/CallWatch.h"
#include "engine/EngineOptions.h"
#include "engine/EngineRecord.h"
#include "engine/UnoRuntime.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <functional>
#include <memory>

namespace orv {

class EngineProcess;

// Whether the office and its presentation module are installed where `options` say, from a look
// at their files (soffice.bin, and Impress's part of the configuration that holds its filters):
// quick, and nothing is started. A start still checks the filters themselves.
bool engineInstalled(const EngineOptions& options);

// One LibreOffice engine reached over UNO: either started by this process (owned: it ends with
// the last reference) or started by another process of the user and found in the record.
class Engine {
public:
    // Starts an engine in a free profile slot and returns once it answers on its pipe. Call on a
    // thread that lives as long as the engine (see EngineProcess::spawn). Throws RunError 429.
    static std::shared_ptr<Engine> start(const EngineOptions& options);
    // The two halves of start(), so that an engine can start while other work goes on: launch()
    // starts the process and returns at once, waitUntilReady() returns when it answers (at once
    // when it already does). A failed start ends the engine.
    static std::shared_ptr<Engine> launch(const EngineOptions& options);
    void waitUntilReady();
    // Connects to an engine another process started; nullptr when it does not answer in time.
    static std::shared_ptr<Engine> attach(const EngineEntry& entry, const EngineOptions& options);

    // Ends an owned engine (see end()), disconnects from any other.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool owned() const { return m_process != nullptr; }
    qint64 pid() const { return m_pid; }
    const QString& pipeName() const { return m_pipeName; }
    const EngineOptions& options() const { return m_options; }
    // True while the connection holds and, for an owned engine, the process runs.
    bool isRunning();
    // True once the engine answers (start() returns only then; launch() earlier).
    bool isReady() const { return m_desktop.is(); }
    // True once end() ran: the engine is gone for good.
    bool hasEnded() const { return m_ended; }

    // The folder where decks are copied for the engine and where it saves (see WorkCopy);
    // empty when it cannot be told.
    QString workFolder() const;
    // True when the engine was started here and sees only its own view of the file system.
    bool filesIsolated() const;

    // Documents the engine was asked to open so far, and its resident memory with that of every
    // process it started (0 when unknown).
    int documentsOpened() const { return m_documentsOpened; }
    void noteDocumentOpened() { ++m_documentsOpened; }
    qint64 memoryBytes() const;
    // The documents the engine holds open; -1 when it cannot tell within `limit`.
    int openDocuments(std::chrono::milliseconds limit);

    css::uno::Reference<css::uno::XComponentContext> context() const { return m_context; }
    css::uno::Reference<css::frame::XDesktop2> desktop() const { return m_desktop; }

    // Runs `fn` (UNO calls on this engine) with a time limit, and for an owned engine a memory
    // bound (the options' callMemoryLimit) on the engine and its helpers together. An overrunning
    // call is ended: an owned engine is killed, the connection to any other is closed. When the
    // call fails because of that, or because the engine went away during it, a RunError 440 is
    // thrown whose description is `failure` followed by what happened; other failures pass
    // unchanged.
    template <class F>
    auto call(std::chrono::milliseconds limit, const QString& failure, F&& fn) -> decltype(fn());

    // Owned: asks the engine to terminate, waits up to the quit limit, then kills it. Other:
    // disconnects. Idempotent and quiet.
    void end() noexcept;
    // Owned: kills the engine's process group at once (also its way of ending a hung call).
    void kill() noexcept;
    // Owned: sends a signal to the engine's process group (tests make it hang with SIGSTOP).
    void signal(int sig) noexcept;

    // Runs once when the engine ends or is disconnected (the pool drops its record entry).
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

private:
    Engine(const EngineOptions& options, std::unique_ptr<EngineProcess> process, QString pipeName,
           qint64 pid);
    void connect(std::chrono::steady_clock::time_point deadline);
    void abortCall() noexcept;
    void disconnect() noexcept;
    void checkRunning(const QString& failure) const;
    // Ends what is left of the engine (no process of it stays behind) and throws.
    [[noreturn]] void throwLost(const QString& failure, CallWatch::Cause cause,
                                std::chrono::milliseconds limit);
    // True once the resident memory of an owned engine and its helpers passes the call bound;
    // empty when not watched. Safe on any thread.
    std::function<bool()> memoryOverBound() const;
    bool lostDuringCall(bool waitForNews);

    EngineOptions m_options;
    std::unique_ptr<EngineProcess> m_process;
    QString m_pipeName;
    qint64 m_pid = 0;
    css::uno::Reference<css::connection::XConnection> m_connection;
    css::uno::Reference<css::lang::XComponent> m_bridge;
    css::uno::Reference<css::uno::XComponentContext> m_context;
    css::uno::Reference<css::frame::XDesktop2> m_desktop;
    std::shared_ptr<std::atomic<bool>> m_disconnected = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> m_onEnd;
    bool m_ended = false;
    int m_documentsOpened = 0;
    std::chrono::milliseconds m_startLimit{0};
    std::chrono::steady_clock::time_point m_startDeadline;
};

template <class F>
auto Engine::call(std::chrono::milliseconds limit, const QString& failure, F&& fn)
    -> decltype(fn()) {
    if (m_options.beforeCall)
        m_options.beforeCall(*this, failure);
    checkRunning(failure);
    CallWatch watch(
        limit, [this] { abortCall(); }, memoryOverBound());
    try {
        return fn();
    } catch (const css::lang::DisposedException&) {
        // The bridge says the connection went; give the engine's end a moment to show.
        if (watch.fired() || lostDuringCall(true))
            throwLost(failure, watch.cause(), limit);
        throw;
    } catch (const css::uno::Exception&) {
        if (watch.fired() || lostDuringCall(false))
            throwLost(failure, watch.cause(), limit);
        throw;
    }
}

} // namespace orv
