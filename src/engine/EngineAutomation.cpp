/*
 * Implements the PowerPoint-like automation objects on top of an EnginePool. Each engine in use is
 * wrapped in one Instance, shared by every application, presentations and presentation object made
 * for it; State keeps weak references to all instances (oldest first) and strong ones to the
 * visible owned ones. An Instance leaves its engine once, on Quit or when the last object goes,
 * closing what it opened and handing an owned engine back to the pool, or ending an attached one.
 * CreateObject reuses the newest running owned instance, and GetObject any running instance,
 * before starting or attaching an engine.
 */
#include "engine/EngineAutomation.h"

#include "base/RunError.h"
#include "engine/EngineDocuments.h"
#include "engine/EnginePool.h"
#include "engine/EngineVerify.h"

#include <algorithm>
#include <vector>

namespace orv {

using namespace css;

namespace {

// One engine as the object model sees it; every application object for it shares this.
struct Instance {
    std::shared_ptr<Engine> engine;
    std::weak_ptr<EngineAutomation::State> state;
    // Only a visible owned instance is kept alive by State::shown.
    bool visible = false;
    // Set by Quit; every later operation except Quit itself throws.
    bool quit = false;
    // Guards leave() so the engine is returned once, even though both Quit and the destructor call
    // it.
    bool left = false;
    // Documents opened through this component, closed when leaving another process's engine.
    std::vector<uno::Reference<lang::XComponent>> opened;

    // The last reference is gone: an engine of ours ends (an automation-started server that
    // nobody holds and nobody sees), another process's engine is left as we found it.
    ~Instance() { leave(); }

    void leave() noexcept;

    void checkNotQuit(const QString& failure) const {
        if (quit)
            throw RunError(err::AutomationError,
                           QStringLiteral("%1: the application has quit").arg(failure));
    }
};

} // namespace

struct EngineAutomation::State {
    explicit State(EngineOptions options) : pool(std::move(options)) {}
    ~State() {
        // Visible instances end with the component; so does every other engine it started.
        shown.clear();
    }

    EnginePool pool;
    std::vector<std::weak_ptr<Instance>> instances; // oldest first
    std::vector<std::shared_ptr<Instance>> shown;   // made visible: kept until Quit

    // The newest instance whose engine still runs; engines of ours before those of others.
    std::shared_ptr<Instance> newestRunning(bool ownedOnly) {
        std::erase_if(instances, [](const std::weak_ptr<Instance>& w) { return w.expired(); });
        // Pass 0 looks only at owned engines and pass 1 at attached ones, so with owned A and
        // attached B, B newer, A is still returned; ownedOnly skips pass 1.
        for (int pass = 0; pass < (ownedOnly ? 1 : 2); ++pass)
            for (auto it = instances.rbegin(); it != instances.rend(); ++it)
                if (auto inst = it->lock(); inst && !inst->quit &&
                                            inst->engine->owned() == (pass == 0) &&
                                            inst->engine->isRunning())
                    return inst;
        return nullptr;
    }

    std::shared_ptr<Instance> adopt(std::shared_ptr<Engine> engine, std::weak_ptr<State> self) {
        auto inst = std::make_shared<Instance>();
        inst->engine = std::move(engine);
        inst->state = std::move(self);
        // Kept only weakly: the instance lives as long as the objects handed out (or State::shown)
        // hold it.
        instances.push_back(inst);
        return inst;
    }
};

namespace {

using State = EngineAutomation::State;

void Instance::leave() noexcept {
    // Quit leaves, and so does the last reference afterwards: the engine goes back only once.
    if (left)
        return;
    left = true;
    // Nothing opened through this application stays open: not in another process's engine, and
    // not in ours, which may serve the next application.
    for (const auto& doc : opened)
        closeDocument(*engine, doc);
    opened.clear();
    // If the component is already gone there is no pool to return to, so an owned engine is ended
    // too.
    if (auto s = state.lock(); s && engine->owned())
        s->pool.retire(engine);
    else
        engine->end();
}

class EnginePresentation final : public PresentationObject {
public:
    EnginePresentation(std::shared_ptr<Instance> inst, LoadedPresentation loaded)
        : m_inst(std::move(inst)), m_loaded(std::move(loaded)) {}

    void SaveAs(const QString& fileName) override {
        m_inst->checkNotQuit(QStringLiteral("Cannot save %1").arg(fileName));
        savePresentation(*m_inst->engine, m_loaded, fileName);
    }

    QStringList Verify(const QString& savedFileName) override {
        m_inst->checkNotQuit(QStringLiteral("Cannot verify %1").arg(savedFileName));
        return verifySavedPresentation(*m_inst->engine, m_loaded, savedFileName);
    }

private:
    std::shared_ptr<Instance> m_inst;
    LoadedPresentation m_loaded;
};

class EnginePresentations final : public PresentationsObject {
public:
    explicit EnginePresentations(std::shared_ptr<Instance> inst) : m_inst(std::move(inst)) {}

    std::shared_ptr<PresentationObject> Open(const QString& fileName) override {
        m_inst->checkNotQuit(QStringLiteral("Cannot open %1").arg(fileName));
        LoadedPresentation loaded = openPresentation(*m_inst->engine, fileName);
        // Recorded so that leave() closes the document even if the caller never does.
        m_inst->opened.push_back(loaded.document);
        return std::make_shared<EnginePresentation>(m_inst, std::move(loaded));
    }

private:
    std::shared_ptr<Instance> m_inst;
};

class EngineApplication final : public ApplicationObject {
public:
    explicit EngineApplication(std::shared_ptr<Instance> inst) : m_inst(std::move(inst)) {}

    QString Name() const override { return kPowerPointName; }
    bool Visible() const override { return m_inst->visible; }

    void setVisible(bool visible) override {
        m_inst->checkNotQuit(QStringLiteral("Cannot set Visible"));
        m_inst->visible = visible;
        auto state = m_inst->state.lock();
        // Only owned engines are kept alive while visible; for an attached one the flag is
        // recorded and nothing else.
        if (!state || !m_inst->engine->owned())
            return;
        // Erasing before the push keeps the instance in shown at most once when Visible is set
        // true twice.
        std::erase(state->shown, m_inst);
        if (visible)
            state->shown.push_back(m_inst);
    }

    std::shared_ptr<PresentationsObject> Presentations() override {
        m_inst->checkNotQuit(QStringLiteral("Cannot get Presentations"));
        return std::make_shared<EnginePresentations>(m_inst);
    }

    void Quit() override {
        if (m_inst->quit)
            return;
        m_inst->quit = true;
        // Leave happens before the erase from shown, because that erase may drop the last
        // reference to the instance.
        m_inst->leave();
        if (auto state = m_inst->state.lock())
            std::erase(state->shown, m_inst);
    }

    std::shared_ptr<Engine> engine() const { return m_inst->engine; }

private:
    std::shared_ptr<Instance> m_inst;
};

void checkProgId(const QString& progId, const char* operation) {
    // The ProgID is compared case-insensitively; any other name fails as if the component were not
    // installed.
    if (progId.compare(kPowerPointProgId, Qt::CaseInsensitive) != 0)
        throw RunError(err::CannotCreateObject,
                       QStringLiteral("%1 \"%2\": no such automation component is installed")
                           .arg(QLatin1String(operation), progId));
}

} // namespace

EngineAutomation::EngineAutomation(EngineOptions options)
    : m_state(std::make_shared<State>(std::move(options))) {}

EngineAutomation::~EngineAutomation() = default;

std::shared_ptr<ApplicationObject> EngineAutomation::CreateObject(const QString& progId) {
    checkProgId(progId, "Cannot create object");
    // Only an owned engine is reused, so CreateObject never hands out another process's engine.
    auto inst = m_state->newestRunning(true);
    if (!inst)
        inst = m_state->adopt(m_state->pool.start(), m_state);
    return std::make_shared<EngineApplication>(inst);
}

std::shared_ptr<ApplicationObject> EngineAutomation::GetObject(const QString& progId) {
    checkProgId(progId, "Cannot find object");
    // Any running instance is taken, owned ones first; only when there is none is an engine of
    // another process looked for in the record.
    if (auto inst = m_state->newestRunning(false))
        return std::make_shared<EngineApplication>(inst);
    if (auto engine = m_state->pool.attachOther())
        return std::make_shared<EngineApplication>(m_state->adopt(engine, m_state));
    throw RunError(err::CannotCreateObject,
                   QStringLiteral("Cannot find a running %1: no engine is running").arg(progId));
}

bool EngineAutomation::isInstalled() {
    return engineInstalled(m_state->pool.options());
}

void EngineAutomation::prepare() {
    m_state->pool.prestart();
}

void EngineAutomation::abort() noexcept {
    m_state->pool.abort();
}

std::shared_ptr<Engine> EngineAutomation::engineOf(const ApplicationObject& application) {
    // Returns nullptr for an application object not made here.
    if (auto* app = dynamic_cast<const EngineApplication*>(&application))
        return app->engine();
    return nullptr;
}

std::unique_ptr<Automation> makeEngineAutomation(const EngineLimits& limits) {
    // The limits are applied over the defaults, so any field the limits leave alone keeps its
    // default value.
    EngineOptions options = EngineOptions::defaults();
    limits.applyTo(options);
    return std::make_unique<EngineAutomation>(std::move(options));
}

} // namespace orv
