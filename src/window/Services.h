#pragma once

#include <functional>
#include <memory>

namespace orv {

class Automation;
class Interaction;
class ShellPlatform;

// What the main window needs from outside itself; tests hand in doubles.
struct Services {
    Interaction& ui;
    // The window's own component: it looks for an application that already runs.
    Automation& automation;
    ShellPlatform& platform;
    // Makes the component of each converting thread, on that thread. Without it, one thread
    // converts with `automation` (a component not bound to a thread, such as a test double).
    std::function<std::unique_ptr<Automation>()> makeAutomation = {};
    // How many files convert at once; 0 for engineCount().
    int engines = 0;
};

} // namespace orv
