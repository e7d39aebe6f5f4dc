/*
 * Stands in for the automation component with plain objects: CreateObject and GetObject hand out
 * FakeApp references to a FakeState, FakeApp hands out FakePresentations, and those hand out
 * FakePresentation. All of them hold the same Shared, so the call log, the failure settings and
 * the running applications are common to every reference. An application's state lives while a
 * reference holds it or while it is visible, because Shared keeps weak pointers to created states
 * and strong ones only to shown states. Each call is logged before its checks, so calls that throw
 * still appear in calls().
 */
#include "support/FakeAutomation.h"

#include "support/TestEnvironment.h"

#include <QMap>
#include <vector>

namespace orv::test {

namespace {

// One application as every reference to it sees it.
struct FakeState {
    QString name;
    bool visible = false;
    // Set by Quit and never cleared; from then on every method but Quit and the two getters throws
    // quitError, through any reference to this state.
    bool quit = false;
};

// The error every call on a quit application throws, with `what` as its opening words, e.g.
// "Cannot open /x/a.pptx: the application has quit".
RunError quitError(const QString& what) {
    return RunError(err::AutomationError, QStringLiteral("%1: the application has quit").arg(what));
}

} // namespace

// Like the real component: an application lives while referenced, or while visible until Quit.
struct FakeAutomation::Shared {
    QStringList calls;
    // Weak, so a created application ends when its last FakeApp or presentation is released,
    // unless shown also holds it; expired entries stay in the list and are skipped.
    std::vector<std::weak_ptr<FakeState>> created; // oldest first
    // Strong references to the visible applications, each held at most once, which keep them alive
    // with no other reference until Quit.
    std::vector<std::shared_ptr<FakeState>> shown;
    // Not in created, so CreateObject never connects to it, and GetObject falls back to it only
    // when no created application runs.
    std::shared_ptr<FakeState> alreadyRunning;

    bool cannotStart = false;
    QString startFailure;
    bool writesFiles = true;
    QString name = kPowerPointName;
    QMap<QString, RunError> openFailures;
    QMap<QString, RunError> saveFailures;
};

namespace {

using Shared = FakeAutomation::Shared;

class FakePresentation final : public PresentationObject {
public:
    FakePresentation(std::shared_ptr<Shared> shared, std::shared_ptr<FakeState> state,
                     QString source)
        : m_shared(std::move(shared)), m_state(std::move(state)), m_source(std::move(source)) {}

    // Checks run in order: quit, then a failure set for exactly this path, then the write; a
    // failing path throws even when writesFiles is false.
    void SaveAs(const QString& fileName) override {
        m_shared->calls << QStringLiteral("SaveAs ") + fileName;
        if (m_state->quit)
            throw quitError(QStringLiteral("Cannot save %1").arg(fileName));
        if (auto it = m_shared->saveFailures.find(fileName); it != m_shared->saveFailures.end())
            throw *it;
        if (m_shared->writesFiles && !writeFile(fileName, "converted from " + m_source.toUtf8()))
            throw RunError(err::AutomationError,
                           QStringLiteral("Cannot save %1: cannot write the file").arg(fileName));
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<FakeState> m_state;
    QString m_source;
};

class FakePresentations final : public PresentationsObject {
public:
    FakePresentations(std::shared_ptr<Shared> shared, std::shared_ptr<FakeState> state)
        : m_shared(std::move(shared)), m_state(std::move(state)) {}

    std::shared_ptr<PresentationObject> Open(const QString& fileName) override {
        m_shared->calls << QStringLiteral("Open ") + fileName;
        if (m_state->quit)
            throw quitError(QStringLiteral("Cannot open %1").arg(fileName));
        if (auto it = m_shared->openFailures.find(fileName); it != m_shared->openFailures.end())
            throw *it;
        return std::make_shared<FakePresentation>(m_shared, m_state, fileName);
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<FakeState> m_state;
};

class FakeApp final : public ApplicationObject {
public:
    FakeApp(std::shared_ptr<Shared> shared, std::shared_ptr<FakeState> state)
        : m_shared(std::move(shared)), m_state(std::move(state)) {}

    QString Name() const override { return m_state->name; }
    bool Visible() const override { return m_state->visible; }
    // Erasing before adding keeps the state in shown once, however often True is set; False drops
    // the strong reference, so the state may end when the last FakeApp goes.
    void setVisible(bool visible) override {
        m_shared->calls << QStringLiteral("Visible ") +
                               (visible ? QStringLiteral("True") : QStringLiteral("False"));
        if (m_state->quit)
            throw quitError(QStringLiteral("Cannot set Visible"));
        m_state->visible = visible;
        std::erase(m_shared->shown, m_state);
        if (visible)
            m_shared->shown.push_back(m_state);
    }
    std::shared_ptr<PresentationsObject> Presentations() override {
        m_shared->calls << QStringLiteral("Presentations");
        if (m_state->quit)
            throw quitError(QStringLiteral("Cannot get Presentations"));
        return std::make_shared<FakePresentations>(m_shared, m_state);
    }
    // A second Quit is not refused: it is logged again and changes nothing more.
    void Quit() override {
        m_shared->calls << QStringLiteral("Quit");
        m_state->quit = true;
        std::erase(m_shared->shown, m_state);
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<FakeState> m_state;
};

// Searches from the newest creation back, skipping states that expired or quit; the alreadyRunning
// state is never returned here.
std::shared_ptr<FakeState> newestRunning(const Shared& shared) {
    for (auto it = shared.created.rbegin(); it != shared.created.rend(); ++it)
        if (auto state = it->lock(); state && !state->quit)
            return state;
    return nullptr;
}

} // namespace

FakeAutomation::FakeAutomation() : m_shared(std::make_shared<Shared>()) {}
FakeAutomation::~FakeAutomation() = default;

void FakeAutomation::setStartFailure(const QString& description) {
    m_shared->startFailure = description;
}

void FakeAutomation::setCannotStart(bool cannot) {
    m_shared->cannotStart = cannot;
}

void FakeAutomation::setName(const QString& name) {
    m_shared->name = name;
}

// Resetting first means a second setAlreadyRunning(true) brings a fresh, not-quit state; its name
// is the one set at this call, not any set later.
void FakeAutomation::setAlreadyRunning(bool running) {
    m_shared->alreadyRunning.reset();
    if (running) {
        m_shared->alreadyRunning = std::make_shared<FakeState>();
        m_shared->alreadyRunning->name = m_shared->name;
    }
}

void FakeAutomation::failOpen(const QString& path, const RunError& error) {
    m_shared->openFailures.insert(path, error);
}

void FakeAutomation::failSave(const QString& path, const RunError& error) {
    m_shared->saveFailures.insert(path, error);
}

void FakeAutomation::setWritesFiles(bool writes) {
    m_shared->writesFiles = writes;
}

const QStringList& FakeAutomation::calls() const {
    return m_shared->calls;
}

void FakeAutomation::clearCalls() {
    m_shared->calls.clear();
}

int FakeAutomation::running() const {
    // Counts distinct states, not references: two GetObject results for one application count
    // once.
    int n = m_shared->alreadyRunning && !m_shared->alreadyRunning->quit ? 1 : 0;
    for (const auto& weak : m_shared->created)
        if (auto state = weak.lock(); state && !state->quit)
            ++n;
    return n;
}

bool FakeAutomation::isInstalled() {
    return !m_shared->cannotStart;
}

std::shared_ptr<ApplicationObject> FakeAutomation::CreateObject(const QString& progId) {
    m_shared->calls << QStringLiteral("CreateObject ") + progId;
    // The checks run in this order, so a wrong progId wins over startFailure, and startFailure
    // over cannotStart; the progId is compared without regard to case.
    if (progId.compare(kPowerPointProgId, Qt::CaseInsensitive) != 0)
        throw RunError(err::CannotCreateObject,
                       QStringLiteral("Cannot create object \"%1\": no such automation component "
                                      "is installed")
                           .arg(progId));
    if (!m_shared->startFailure.isEmpty())
        throw RunError(err::CannotCreateObject, m_shared->startFailure);
    if (m_shared->cannotStart)
        throw ApplicationMissing(
            err::CannotCreateObject,
            QStringLiteral("Cannot start the LibreOffice engine: it is not installed"));
    // Like the real component, a running application of ours is connected to, not duplicated.
    auto state = newestRunning(*m_shared);
    // A new state is made only when nothing created runs; e.g. CreateObject twice without Quit
    // gives two FakeApp sharing one state, and running() stays 1.
    if (!state) {
        state = std::make_shared<FakeState>();
        state->name = m_shared->name;
        m_shared->created.push_back(state);
    }
    return std::make_shared<FakeApp>(m_shared, state);
}

std::shared_ptr<ApplicationObject> FakeAutomation::GetObject(const QString& progId) {
    m_shared->calls << QStringLiteral("GetObject ") + progId;
    if (progId.compare(kPowerPointProgId, Qt::CaseInsensitive) == 0) {
        if (auto state = newestRunning(*m_shared))
            return std::make_shared<FakeApp>(m_shared, state);
        if (m_shared->alreadyRunning && !m_shared->alreadyRunning->quit)
            return std::make_shared<FakeApp>(m_shared, m_shared->alreadyRunning);
    }
    // Reached for any other progId too, and whenever neither a created nor the already-running
    // application is live.
    throw RunError(err::CannotCreateObject,
                   QStringLiteral("Cannot find a running %1: no engine is running").arg(progId));
}

} // namespace orv::test
