#pragma once

#include "convert/Automation.h"
#include "engine/EngineOptions.h"

#include <memory>

namespace orv {

class Engine;
class EnginePool;

// "PowerPoint.Application" served by LibreOffice Impress engines.
//
// CreateObject connects to the running instance this component started, or starts one (on a
// warm engine when the pool keeps one). GetObject finds the instance this component started most
// recently that still runs, otherwise an engine another Orvalis process of this user started and
// registered; it fails at once when none runs. An instance that CreateObject started and that was
// never made visible ends when its last reference is released; a visible one lives until Quit or
// until the component goes. When an instance of ours ends, what it opened is closed and its
// engine goes back to the pool, which keeps it warm for the next instance or ends it (see
// EnginePool); either way the instance is gone and no lookup finds it. On an engine of another
// process, Quit only closes what this component opened there and disconnects.
//
// Use the component and its objects on the thread that created it (engines it starts die with
// that thread); only abort() may come from another.
class EngineAutomation final : public Automation {
public:
    explicit EngineAutomation(EngineOptions options = EngineOptions::defaults());
    // Ends every engine this component started.
    ~EngineAutomation() override;

    std::shared_ptr<ApplicationObject> CreateObject(const QString& progId) override;
    std::shared_ptr<ApplicationObject> GetObject(const QString& progId) override;
    // The office's program and its presentation module are there; nothing is started.
    bool isInstalled() override;
    // Starts an engine ahead of time for the next CreateObject.
    void prepare() override;
    // Kills every engine this component started; callable from any thread.
    void abort() noexcept override;

    // The engine behind an application object of this component (tests use it to make the engine
    // fail on cue); nullptr for any other object.
    static std::shared_ptr<Engine> engineOf(const ApplicationObject& application);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The component the program uses, with the user's limits where given.
std::unique_ptr<Automation> makeEngineAutomation(const EngineLimits& limits = {});

} // namespace orv
