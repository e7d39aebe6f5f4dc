/*
 * Drives one LibreOffice engine over a UNO bridge on a named pipe: launch() spawns soffice.bin in
 * a profile slot, waitUntilReady() retries connect() until it succeeds and then looks for the
 * PowerPoint filter, and attach() connects to an engine another process started. Later UNO calls
 * go through call(), whose CallWatch ends a stuck call through abortCall(); lostDuringCall() and
 * throwLost() then turn the failure into a RunError. The m_disconnected flag, set by the bridge
 * listener or by disconnect(), and m_ended gate isRunning() and checkRunning(). end() asks the
 * engine to quit, waits, kills, disconnects and runs m_onEnd.
 */
#include "engine/Engine.h"

#include "base/RunError.h"
#include "convert/Automation.h"
#include "engine/EngineProcess.h"
#include "engine/EngineProfile.h"
#include "engine/ProcessTree.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/theGlobalEventBroadcaster.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <cppuhelper/implbase1.hxx>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orv {

using namespace css;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// Notes the end of a bridge: the engine went away or the connection was closed.
class DisconnectListener : public cppu::WeakImplHelper1<lang::XEventListener> {
public:
    explicit DisconnectListener(std::shared_ptr<std::atomic<bool>> flag)
        : m_flag(std::move(flag)) {}
    // Called by the bridge when it is disposed, whether by disconnect() or because the engine
    // went; only the shared flag is touched.
    void SAL_CALL disposing(const lang::EventObject&) override { *m_flag = true; }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

// The exit code with which soffice.bin asks to be started again: it has just created the
// profile.
constexpr int kRestartExitCode = 81;

// Three significant digits, e.g. 90000 ms gives "90" and 1500 ms gives "1.5".
QString seconds(milliseconds ms) {
    return QString::number(duration_cast<duration<double>>(ms).count(), 'g', 3);
}

// Divides by 2^30, so 3221225472 bytes gives "3".
QString gibibytes(qint64 bytes) {
    return QString::number(double(bytes) / double(qint64(1) << 30), 'g', 3);
}

// The work folder of an engine another process started: in the profile slot its command line
// names.
QString workFolderOf(qint64 pid) {
    // Reads the engine's NUL-separated argument list; when the process is gone or unreadable, the
    // empty string means the folder cannot be told.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    const QByteArray option = "-env:UserInstallation=";
    for (const QByteArray& arg : cmdline.readAll().split('\0'))
        if (arg.startsWith(option))
            return QUrl::fromEncoded(arg.mid(option.size())).toLocalFile() +
                   QStringLiteral("/work");
    return {};
}

} // namespace

bool engineInstalled(const EngineOptions& options) {
    // Both the binary and the registry file must be present; missing Impress data shows up as the
    // missing file.
    const QString share = options.programFolder + QStringLiteral("/../share/registry/impress.xcd");
    return QFileInfo(options.programFolder + QStringLiteral("/soffice.bin")).isExecutable() &&
           QFileInfo::exists(share);
}

Engine::Engine(const EngineOptions& options, std::unique_ptr<EngineProcess> process,
               QString pipeName, qint64 pid)
    : m_options(options), m_process(std::move(process)), m_pipeName(std::move(pipeName)),
      m_pid(pid) {}

Engine::~Engine() {
    end();
}

std::shared_ptr<Engine> Engine::start(const EngineOptions& options) {
    std::shared_ptr<Engine> engine = launch(options);
    engine->waitUntilReady();
    return engine;
}

std::shared_ptr<Engine> Engine::launch(const EngineOptions& options) {
    const QString program = options.programFolder + QStringLiteral("/soffice.bin");
    if (!QFileInfo(program).isExecutable())
        throw ApplicationMissing(err::CannotCreateObject,
                                 QStringLiteral("Cannot start the LibreOffice engine %1: "
                                                "LibreOffice is not installed there")
                                     .arg(program));
    // The local UNO context is set up before anything is spawned, so a broken installation fails
    // here before a profile slot is taken.
    lo::localContext(options.programFolder);
    // Sockets of our engines that were killed with the program that started them.
    EngineRecord::removeStalePipeSockets();
    auto profile = ProfileSlot::acquire(options.profileRoot);
    // A new profile gets the longer first-start limit, because the engine builds the profile on
    // that first run.
    const milliseconds limit = profile->isNew() ? options.firstStartLimit : options.startLimit;
    if (profile->isNew())
        seedFirstStart(profile->folder(), options.programFolder);
    auto process = std::make_unique<EngineProcess>(options, std::move(profile));
    const QString pipe = process->pipeName();
    // The pid is 0 until spawn() below; the deadline starts counting before the spawn, so the
    // spawn time counts against the limit.
    std::shared_ptr<Engine> engine(new Engine(options, std::move(process), pipe, 0));
    engine->m_startLimit = limit;
    engine->m_startDeadline = steady_clock::now() + limit;
    engine->m_process->spawn();
    engine->m_pid = engine->m_process->pid();
    return engine;
}

void Engine::waitUntilReady() {
    if (m_desktop.is())
        return;
    // Kills the engine before building the error, so every failed start leaves no process and the
    // engine ends (m_ended is set through kill()).
    const auto fail = [this](const QString& why) {
        kill();
        // Our engine keeps its own cache, but a machine in that state is worth naming.
        const QString cache =
            sharedExtensionCacheProblem(sharedExtensionCache(m_options.programFolder));
        return RunError(err::CannotCreateObject,
                        QStringLiteral("Cannot start the LibreOffice engine: %1").arg(why) +
                            (cache.isEmpty() ? QString() : QStringLiteral(". ") + cache));
    };
    const QString late =
        QStringLiteral("it did not answer within %1 seconds").arg(seconds(m_startLimit));
    EngineProcess& p = *m_process;
    int restarts = 0;
    for (;;) {
        // An exit is checked before connecting, and again after any failed connect, because an
        // exited engine makes connect fail in ways that do not say why.
        if (p.waitForExit(0ms)) {
            if (steady_clock::now() >= m_startDeadline)
                throw fail(late);
            // Exit code 81 is respawned at most twice: restarts 0 and 1 pass, and a third 81 is
            // reported as a failure.
            if (p.exitCode() == kRestartExitCode && restarts++ < 2) {
                p.spawn();
                continue;
            }
            throw fail(
                QStringLiteral("it ended with exit code %1 while starting").arg(p.exitCode()));
        }
        // A respawn gives a new pid, so it is read again on each pass.
        m_pid = p.pid();
        if (steady_clock::now() >= m_startDeadline)
            throw fail(late);
        try {
            // Gets only the time left until the start deadline, so the whole start, retries
            // included, stays within m_startLimit.
            connect(m_startDeadline);
            break;
        } catch (const connection::NoConnectException&) {
            // Waiting on the process instead of sleeping returns early if the engine exits in the
            // meantime.
            p.waitForExit(50ms); // not listening yet
        } catch (const uno::Exception&) {
            // It went away while we connected (e.g. the restart after creating the profile), or
            // overran the limit; the checks above tell which.
            disconnect();
            p.waitForExit(50ms);
        }
    }

    bool impress = false;
    try {
        // The filter check is the first real call and runs under the call limit; a failure or
        // overrun becomes a start failure through fail().
        impress = call(m_options.callLimit, QStringLiteral("it failed"), [&] {
            uno::Reference<container::XNameAccess> filters(
                m_context->getServiceManager()->createInstanceWithContext(
                    "com.sun.star.document.FilterFactory", m_context),
                uno::UNO_QUERY_THROW);
            return bool(filters->hasByName("MS PowerPoint 97"));
        });
    } catch (const RunError& e) {
        throw fail(e.description());
    } catch (const uno::Exception&) {
        throw fail(lo::caughtExceptionText());
    }
    // The engine answered but has no Impress; this is reported as ApplicationMissing so callers
    // can tell it from a failed start.
    if (!impress) {
        kill();
        throw ApplicationMissing(err::CannotCreateObject,
                                 QStringLiteral("Cannot start the LibreOffice engine: LibreOffice "
                                                "Impress is not installed (%1 has no PowerPoint "
                                                "filter)")
                                     .arg(m_options.programFolder));
    }
}

std::shared_ptr<Engine> Engine::attach(const EngineEntry& entry, const EngineOptions& options) {
    // No EngineProcess, so the engine is not owned: abortCall() closes the connection and end()
    // only disconnects.
    std::shared_ptr<Engine> engine(new Engine(options, nullptr, entry.pipeName, entry.pid));
    try {
        engine->connect(steady_clock::now() + options.callLimit);
        return engine;
    } catch (const uno::Exception&) {
        // A failed attach leaves nothing to clean up; the Engine is destroyed with the shared_ptr.
        return nullptr;
    }
}

void Engine::connect(steady_clock::time_point deadline) {
    const uno::Reference<uno::XComponentContext> local = lo::localContext(m_options.programFolder);
    // Connecting to a pipe nobody listens on throws NoConnectException at once, which
    // waitUntilReady() takes to mean "not listening yet".
    m_connection = connection::Connector::create(local)->connect(
        lo::toOU(QStringLiteral("pipe,name=") + m_pipeName));
    // A deadline already past would give a negative limit; std::max makes the watch fire after 1
    // ms instead.
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    // The handshake and the first calls answer only once the engine is ready; bound them.
    CallWatch watch(std::max(left, 1ms), [this] { abortCall(); });
    const uno::Reference<bridge::XBridge> bridge =
        bridge::BridgeFactory::create(local)->createBridge(rtl::OUString(), "urp", m_connection,
                                                           nullptr);
    m_bridge.set(bridge, uno::UNO_QUERY_THROW);
    // Each connect gets a new flag, so a retry is not marked lost by the flag that disconnect()
    // set or by the listener of an earlier bridge, which keeps the old flag.
    m_disconnected = std::make_shared<std::atomic<bool>>(false);
    m_bridge->addEventListener(new DisconnectListener(m_disconnected));
    // Context and desktop are set last, so isReady() is true only once the whole handshake has
    // succeeded.
    m_context.set(bridge->getInstance("StarOffice.ComponentContext"), uno::UNO_QUERY_THROW);
    m_desktop = frame::Desktop::create(m_context);
}

bool Engine::isRunning() {
    if (m_ended || *m_disconnected || !m_desktop.is())
        return false;
    // An attached engine has no process to poll, so only the connection counts.
    return !m_process || !m_process->waitForExit(0ms);
}

qint64 Engine::memoryBytes() const {
    // Only the process tree of an owned engine is measured; an attached one reports 0 (unknown).
    return m_process ? processTreeResidentBytes(m_pid) : 0;
}

QString Engine::workFolder() const {
    return m_process ? m_process->workFolder() : workFolderOf(m_pid);
}

bool Engine::filesIsolated() const {
    return m_process && m_process->filesIsolated();
}

std::function<bool()> Engine::memoryOverBound() const {
    // An empty function makes CallWatch skip polling, so attached engines and a limit of 0 or less
    // get the time limit alone.
    if (!m_process || m_pid <= 0 || m_options.callMemoryLimit <= 0)
        return {};
    // The engine and every helper it started, together.
    return [pid = m_pid, bound = m_options.callMemoryLimit] {
        return processTreeResidentBytes(pid) > bound;
    };
}

int Engine::openDocuments(milliseconds limit) {
    try {
        // Going through call() bounds the count by `limit`, and an overrun ends the engine as any
        // call would.
        return call(limit, QStringLiteral("Cannot count the open documents"), [&] {
            // Every document of the engine, those opened as a model alone too: the desktop's
            // list holds only those in a frame.
            const uno::Reference<container::XEnumerationAccess> all(
                frame::theGlobalEventBroadcaster::get(m_context), uno::UNO_QUERY_THROW);
            const auto documents = all->createEnumeration();
            int n = 0;
            for (; documents->hasMoreElements(); ++n)
                documents->nextElement();
            return n;
        });
    } catch (...) {
        // Any failure, the RunError from an overrun included, gives -1 rather than an exception.
        return -1;
    }
}

void Engine::checkRunning(const QString& failure) const {
    if (m_ended || *m_disconnected || !m_desktop.is())
        throw RunError(err::AutomationError,
                       QStringLiteral("%1: the engine is not running").arg(failure));
}

void Engine::abortCall() noexcept {
    // Runs on the watch's thread: only signals and closing the connection are safe here.
    if (m_process) {
        // SIGKILL to the whole group makes the blocked UNO call fail with the bridge disposed; the
        // engine and its helpers end together.
        m_process->signalGroup(SIGKILL);
        return;
    }
    try {
        // For an attached engine, closing the connection is the only way to make the blocked call
        // return.
        if (m_connection.is())
            m_connection->close();
    } catch (const uno::Exception&) {
    }
}

bool Engine::lostDuringCall(bool waitForNews) {
    // With waitForNews, polls every 20 ms for up to 2 seconds, because an exit or disconnect
    // notice can come after the bridge has already reported its disposal.
    const auto deadline = steady_clock::now() + (waitForNews ? 2000ms : 0ms);
    for (;;) {
        if (*m_disconnected || (m_process && m_process->waitForExit(0ms)))
            return true;
        if (steady_clock::now() >= deadline)
            return false;
        if (m_process)
            m_process->waitForExit(20ms);
        else
            QThread::msleep(20);
    }
}

void Engine::throwLost(const QString& failure, CallWatch::Cause cause, milliseconds limit) {
    // Kills first so the error is thrown with no engine process left; the message depends on the
    // cause.
    kill();
    QString why;
    // Cause None means the call failed without the watch firing, but the engine was found gone.
    if (cause == CallWatch::Cause::Bound)
        why = QStringLiteral("the deck needs more memory than allowed (%1 GiB)")
                  .arg(gibibytes(m_options.callMemoryLimit));
    else if (cause == CallWatch::Cause::Time)
        why = (owned() ? QStringLiteral("the engine did not finish within %1 seconds and was "
                                        "stopped")
                       : QStringLiteral("the engine did not finish within %1 seconds and was "
                                        "disconnected"))
                  .arg(seconds(limit));
    else
        why = owned() ? QStringLiteral("the engine stopped unexpectedly")
                      : QStringLiteral("the connection to the engine was lost");
    throw RunError(err::AutomationError, QStringLiteral("%1: %2").arg(failure, why));
}

void Engine::disconnect() noexcept {
    m_desktop.clear();
    m_context.clear();
    if (m_bridge.is()) {
        try {
            m_bridge->dispose();
        } catch (const uno::Exception&) {
        }
        m_bridge.clear();
    }
    // The flag is set by hand too, so isRunning() and checkRunning() fail from now on even if the
    // listener never fired.
    m_connection.clear();
    *m_disconnected = true;
}

void Engine::end() noexcept {
    if (m_ended)
        return;
    // Set first so that reentry, through kill() or m_onEnd, returns at once.
    m_ended = true;
    if (m_process) {
        // One deadline covers both the terminate request and the wait for exit: with a 10 s quit
        // limit, if terminate takes 3 s, at most 7 s are left to wait.
        const auto deadline = steady_clock::now() + m_options.quitLimit;
        const bool asked = !*m_disconnected && m_desktop.is();
        if (asked) {
            // If terminate() blocks past the quit limit, the group is killed, which makes the call
            // return.
            CallWatch watch(m_options.quitLimit, [this] { m_process->signalGroup(SIGKILL); });
            try {
                m_desktop->terminate();
            } catch (const uno::Exception&) {
                // It may go before it answers; waiting below tells.
            }
        }
        // An engine that was never asked to end (it never answered) is killed at once.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (asked)
            m_process->waitForExit(std::max(left, 0ms));
        // Runs whether or not the engine quit, so no process of it stays behind.
        m_process->kill();
    }
    disconnect();
    if (m_onEnd)
        m_onEnd();
}

void Engine::kill() noexcept {
    // Killing first means end() does not wait out the quit limit for a clean exit; end() still
    // disconnects and runs m_onEnd.
    if (m_process)
        m_process->kill();
    end();
}

void Engine::signal(int sig) noexcept {
    if (m_process)
        m_process->signalGroup(sig);
}

} // namespace orv
