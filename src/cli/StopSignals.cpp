/*
 * Turns SIGINT, SIGTERM and SIGHUP into an orderly stop. The constructor blocks them and a watcher
 * thread reads them from a signalfd. The first signal is stored, every registered Automation is
 * aborted, and the main thread is sent a wake signal whose empty handler interrupts its blocking
 * call. Stoppable wrappers register themselves for their lifetime. StoppingView counts outcomes
 * and drops the failures that follow a stop. The destructor quits the watcher through an eventfd,
 * drains pending signals and restores the old mask and handler.
 */
#include "cli/StopSignals.h"

#include "convert/Automation.h"
#include "engine/EngineOptions.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stopSet() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int s : kStopSignals)
        ::sigaddset(&set, s);
    return set;
}

// Sent to the main thread after a stop signal, so that a call it waits in (a question on the
// terminal) returns.
int wakeSignal() {
    return SIGRTMIN + 3;
}

// The handler exists only to interrupt; left at its default, a real-time signal would end the
// process.
void ignoreWake(int) {}

} // namespace

struct StopSignals::Saved {
    sigset_t mask;
    struct sigaction wake;
};

// Forwards to the component it wraps, and is known to the signals while it lives.
class StopSignals::Stoppable final : public Automation {
public:
    Stoppable(StopSignals& stopSignals, std::unique_ptr<Automation> inner)
        : m_signals(stopSignals), m_inner(std::move(inner)) {
        // When a stop came already, add aborts the new component at once.
        m_signals.add(this);
    }
    ~Stoppable() override { m_signals.remove(this); }

    std::shared_ptr<ApplicationObject> CreateObject(const QString& progId) override {
        return m_inner->CreateObject(progId);
    }
    std::shared_ptr<ApplicationObject> GetObject(const QString& progId) override {
        return m_inner->GetObject(progId);
    }
    void prepare() override { m_inner->prepare(); }
    void abort() noexcept override { m_inner->abort(); }

private:
    StopSignals& m_signals;
    std::unique_ptr<Automation> m_inner;
};

StopSignals::StopSignals() : m_mainThread(::pthread_self()), m_saved(std::make_unique<Saved>()) {
    const sigset_t set = stopSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &m_saved->mask);
    // No SA_RESTART: the call the main thread waits in returns with EINTR.
    struct sigaction wake {};
    wake.sa_handler = ignoreWake;
    ::sigemptyset(&wake.sa_mask);
    ::sigaction(wakeSignal(), &wake, &m_saved->wake);
    m_signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    m_quitFd = ::eventfd(0, EFD_CLOEXEC);
    m_watcher = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
    const quint64 one = 1;
    // Should the write fail, the watcher still ends at its next 100 ms poll timeout, when it
    // checks m_quit.
    if (::write(m_quitFd, &one, sizeof one) != sizeof one)
        m_quit = true; // seen within the watcher's next tick
    m_watcher.join();
    ::close(m_signalFd);
    ::close(m_quitFd);
    ::sigaction(wakeSignal(), &m_saved->wake, nullptr);
    // A signal that came after the run was over is dropped: the program is ending anyway.
    const sigset_t set = stopSet();
    const timespec none{0, 0};
    // A zero timeout takes each pending stop signal without waiting, so restoring the mask
    // delivers none of them.
    while (::sigtimedwait(&set, nullptr, &none) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &m_saved->mask, nullptr);
}

void StopSignals::watch() {
    while (!m_quit) {
        pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_quitFd, POLLIN, 0}};
        if (::poll(fds, 2, 100) <= 0)
            continue;
        // The quit descriptor is checked first, so a signal arriving with it is left for the
        // destructor to drain.
        if (fds[1].revents)
            return;
        if (!fds[0].revents)
            continue;
        signalfd_siginfo info{};
        if (::read(m_signalFd, &info, sizeof info) != sizeof info)
            continue;
        const int s = static_cast<int>(info.ssi_signo);
        int none = 0;
        // Only the first signal moves m_signal from 0; a second one, say SIGINT (2), exits with
        // status 130 without running destructors.
        if (!m_signal.compare_exchange_strong(none, s))
            ::_exit(exitStatus(s)); // asked twice: at once, engines go with us (death signal)
        stopAll();
        ::pthread_kill(static_cast<pthread_t>(m_mainThread), wakeSignal());
    }
}

void StopSignals::stopAll() {
    // remove takes this lock too, so a Stoppable being destroyed waits until every abort here has
    // returned.
    std::lock_guard lock(m_mutex);
    for (Automation* a : m_automations)
        a->abort();
}

void StopSignals::add(Automation* automation) {
    std::lock_guard lock(m_mutex);
    m_automations.insert(automation);
    // Checked under the lock that stopAll holds, so a component added around the time of a stop is
    // aborted either there or here.
    if (m_signal.load() != 0)
        automation->abort();
}

void StopSignals::remove(Automation* automation) {
    std::lock_guard lock(m_mutex);
    m_automations.erase(automation);
}

std::function<std::unique_ptr<Automation>(const EngineLimits&)>
StopSignals::stoppable(std::function<std::unique_ptr<Automation>(const EngineLimits&)> make) {
    return [this, make = std::move(make)](const EngineLimits& limits) {
        // Each component holds a reference to this object, which must outlive all of them.
        return std::unique_ptr<Automation>(std::make_unique<Stoppable>(*this, make(limits)));
    };
}

void StoppingView::fileDone(const FileOutcome& outcome) {
    // After a stop, an outcome that is not a conversion is dropped before it is counted.
    if (!outcome.converted() && m_signals.signal() != 0)
        return;
    ++(outcome.converted() ? m_converted : m_failed);
    m_inner.fileDone(outcome);
}

QString StoppingView::stopLine(int files, int skipped) const {
    // With 17 converted, 1 failed, 2 skipped and 70 files: "stopped after 20 of 70 files: 17
    // converted, 1 failed, 2 skipped as up to date".
    QString line = QStringLiteral("stopped after %1 of %2 files: %3 converted, %4 failed")
                       .arg(ended() + skipped)
                       .arg(files)
                       .arg(m_converted.load())
                       .arg(m_failed.load());
    if (skipped > 0)
        line += QStringLiteral(", %1 skipped as up to date").arg(skipped);
    return line;
}

} // namespace orv
