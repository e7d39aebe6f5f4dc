#pragma once

namespace orv {

class Automation;
class Interaction;
class ShellPlatform;

// What the main window needs from outside itself; tests hand in doubles.
struct Services {
    Interaction& ui;
    Automation& automation;
    ShellPlatform& platform;
};

} // namespace orv
