#pragma once

#include "base/RunError.h"
#include "convert/Automation.h"

#include <QStringList>
#include <memory>

namespace orv::test {

// The automation component without an engine, for tests of the code that drives it: an engine
// that cannot start, Open or SaveAs failing on cue for chosen paths, a chosen application name,
// and a record of every call in order.
//
// Running objects behave like the real component: GetObject finds the newest created object
// that has not quit, else the "already running" one set with setAlreadyRunning(), else fails
// with 429. SaveAs writes a small file at the path unless told otherwise, so tests can see
// outputs appear.
class FakeAutomation final : public Automation {
public:
    FakeAutomation();
    ~FakeAutomation() override;

    // As when the engine is not installed: isInstalled says so, and CreateObject fails with 429
    // (ApplicationMissing).
    void setCannotStart(bool cannot);
    // CreateObject fails with 429 and this description, as when the engine is installed but
    // cannot start; empty: it starts.
    void setStartFailure(const QString& description);
    // The default property of the applications started from now on.
    void setName(const QString& name);
    // An application that runs before anything is created (another process's, say); GetObject
    // finds it. Its Quit is recorded like any other.
    void setAlreadyRunning(bool running);
    // Open (resp. SaveAs) of exactly this path fails with this error, from now on.
    void failOpen(const QString& path, const RunError& error);
    void failSave(const QString& path, const RunError& error);
    void setWritesFiles(bool writes);

    // Every call in order, e.g. "CreateObject PowerPoint.Application", "GetObject ...",
    // "Visible True", "Presentations", "Open /x/a.pptx", "SaveAs /y/a.ppt", "Quit".
    const QStringList& calls() const;
    void clearCalls();
    // Application objects created or found that have not quit.
    int running() const;

    std::shared_ptr<ApplicationObject> CreateObject(const QString& progId) override;
    std::shared_ptr<ApplicationObject> GetObject(const QString& progId) override;
    bool isInstalled() override;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace orv::test
