#pragma once

#include "support/FakeAutomation.h"
#include "support/FakePlatform.h"
#include "support/ScriptedInteraction.h"
#include "support/TestEnvironment.h"
#include "window/MainWindow.h"

#include <QPushButton>
#include <QTest>
#include <memory>

namespace orv::test {

// Lets the window's event loop run until its conversion run has ended, at most `limitMs`; on
// overrun the test fails with a message saying so. True when the run ended.
bool waitForRunEnd(MainWindow& form, int limitMs = 120000);

// The real main window over doubles: a temporary settings store, scripted dialogs, a fake
// desktop and an automation that can be told to fail.
struct WindowFixture {
    TemporarySettings store;
    ScriptedInteraction ui;
    FakePlatform platform;
    FakeAutomation automation;
    std::unique_ptr<MainWindow> form;

    MainWindow& build() {
        form = std::make_unique<MainWindow>(Services{ui, automation, platform});
        return *form;
    }

    // Builds the window and runs its start-up; the result of load.
    bool load() {
        build();
        return form->load();
    }

    // Presses "Start Converting" and waits until the run has ended.
    bool convert() {
        QTest::mouseClick(control<QPushButton>("PushButton7"), Qt::LeftButton);
        return waitForRunEnd(*form);
    }

    // Builds, starts and shows the window, ready for pointer events; false on failure.
    bool show() {
        if (!load())
            return false;
        form->show();
        return QTest::qWaitForWindowExposed(form.get());
    }

    template <class T> T* control(const char* name) const {
        return form->findChild<T*>(QLatin1String(name));
    }
};

// A location text of the main window, e.g. formLocation("Form_Load").
QString formLocation(const char* procedure);

} // namespace orv::test
