#pragma once

#include "convert/BatchRun.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace orv {

class Automation;
struct EngineLimits;

// SIGINT, SIGTERM and SIGHUP, taken as a request to stop: a thread of its own waits for them,
// so that the run can end in order (engines ended, private folders removed, every finished
// file's row written) rather than die where it stands. A second signal ends the program at once.
class StopSignals {
public:
    // Blocks the three signals in the calling thread and the threads it starts from now on, and
    // starts waiting for them. Make it before any other thread.
    StopSignals();
    // Restores the signals as they were.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop; 0 while none came.
    int signal() const { return m_signal.load(); }
    // The status of a run stopped by `signal`, as a shell gives it for a process it ended.
    static int exitStatus(int signal) { return 128 + signal; }

    // Wraps `make` so that every automation component it makes ends what it does at once when
    // a stop signal comes (and one made after is ended as it is made).
    std::function<std::unique_ptr<Automation>(const EngineLimits&)>
    stoppable(std::function<std::unique_ptr<Automation>(const EngineLimits&)> make);

private:
    class Stoppable;
    void watch();
    void stopAll();
    void add(Automation* automation);
    void remove(Automation* automation);

    std::atomic<int> m_signal{0};
    std::atomic<bool> m_quit{false};
    int m_signalFd = -1;
    int m_quitFd = -1;
    std::mutex m_mutex;
    std::set<Automation*> m_automations;
    std::thread m_watcher;
    unsigned long m_mainThread; // pthread_t
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

// Passes everything on to `inner` and counts what ends, until a stop signal: from then on the
// run is asked to stop, and a file that fails meanwhile (its engine was ended under it) is
// neither reported nor counted, as it was only interrupted; the next run converts it.
class StoppingView final : public BatchView {
public:
    StoppingView(BatchView& inner, const StopSignals& stopSignals)
        : m_inner(inner), m_signals(stopSignals) {}

    void setMousePointer(int value) override { m_inner.setMousePointer(value); }
    void setProgressValue(int value) override { m_inner.setProgressValue(value); }
    void setProgressText(const QString& text) override { m_inner.setProgressText(text); }
    bool stopRequested() const override { return m_signals.signal() != 0; }
    void fileStarting(int step, int steps, const QString& path) override {
        m_inner.fileStarting(step, steps, path);
    }
    void fileDone(const FileOutcome& outcome) override;

    // "stopped after 18 of 70 files: 17 converted, 1 failed", `files` counting the `skipped`
    // ones, which are done as well.
    QString stopLine(int files, int skipped) const;
    int ended() const { return m_converted.load() + m_failed.load(); }

private:
    BatchView& m_inner;
    const StopSignals& m_signals;
    std::atomic<int> m_converted{0};
    std::atomic<int> m_failed{0};
};

} // namespace orv
