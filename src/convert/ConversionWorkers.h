#pragma once

#include "base/Interaction.h"
#include "convert/FileOutcome.h"
#include "convert/OutputOptions.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace orv {

class Automation;
class OutputNameClaims;

using AutomationFactory = std::function<std::unique_ptr<Automation>()>;

// Long-lived threads that convert files for the window, each with an automation component of
// its own, made on its thread by `makeAutomation` (engines belong to the thread that started
// them). Without a factory there is one thread, and it borrows `borrowed`: for a component that
// is not bound to a thread, such as the tests' double.
//
// Used from the window's thread. A converting file's
// dialogs (its error boxes) are shown on the window's thread, one at a time, while its thread
// waits for the answer; the other threads go on meanwhile.
class ConversionWorkers : public QObject {
public:
    ConversionWorkers(const AutomationFactory& makeAutomation, Automation& borrowed, int count,
                      Interaction& ui, QWidget* owner);
    // Stops (see stop()).
    ~ConversionWorkers() override;

    int count() const { return static_cast<int>(m_workers.size()); }
    bool hasIdle() const;
    bool allIdle() const;

    // Converts `path` with convertFile on an idle thread (the first idle one: the first thread
    // keeps the engine the start-up check started); `done` runs on this thread with the outcome.
    void convert(const QString& path, const FixedOutputOptions& options,
                 std::shared_ptr<OutputNameClaims> claims,
                 std::function<void(const FileOutcome&)> done);

    // Runs `job` with the first thread's component on that thread, without waiting, ahead of
    // any file given to that thread later; what it returns then runs on this thread.
    void onFirstLater(std::function<std::function<void()>(Automation&)> job);

    // While held, dialogs of converting files wait; they are shown once released.
    void holdDialogs(bool hold);

    // Ends everything: waiting dialogs are answered as cancelled; while files convert, the
    // engines are killed, so that those files fail at once without leaving anything behind;
    // the threads end, and their components with them. Files not yet begun are not converted.
    // Idempotent.
    void stop();

    class Worker;
    class Relay;

private:
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::shared_ptr<Relay> m_relay;
    QWidget* m_owner;
    bool m_stopped = false;
};

} // namespace orv
