// The commands of the main window's buttons and the output options.

#include "base/AppInfo.h"
#include "base/ErrorReport.h"
#include "base/Interaction.h"
#include "base/RunError.h"
#include "base/SettingKeys.h"
#include "base/Settings.h"
#include "filelist/AddAllInFolder.h"
#include "filelist/FileList.h"
#include "folders/PathHelpers.h"
#include "folders/SelectFolder.h"
#include "samples/Help.h"
#include "samples/Samples.h"
#include "window/MainWindow.h"
#include "window/Platform.h"
#include "window/ProgressBar.h"

#include <QLineEdit>
#include <QRadioButton>

namespace orv {

namespace {

// Builds the location text that each trap in this file reports with: two fixed names plus the
// handler's procedure name.
QString formLocation(const char* procedure) {
    return locationText(QStringLiteral("Quarnet"), QStringLiteral("Form1"),
                        QLatin1String(procedure));
}

} // namespace

// ---- Output options -------------------------------------------------------------------------

void MainWindow::storeOptions() {
    // Both options are written each time, and the frame's enabled state is read from the button
    // after any change, so the settings and the frame always match the group.
    writeSetting(settingKey::kSaveToFolder, booleanText(m_saveToFolderOption->isChecked()));
    writeSetting(settingKey::kSaveBeside, booleanText(m_saveBesideOption->isChecked()));
    m_outputFolderFrame->setEnabled(m_saveToFolderOption->isChecked());
}

// A click on either option stores both, because checking one turns the other off.
void MainWindow::saveToFolderClicked() {
    storeOptions();
}

void MainWindow::saveBesideClicked() {
    storeOptions();
}

// Every change of the text is stored as it stands, including an empty or unfinished path typed key
// by key.
void MainWindow::outputFolderChanged() {
    writeSetting(settingKey::kOutputFolder, m_outputFolderEdit->text());
}

// While the flag is set, a failure in the change behaviour is kept in m_outputFolderFailure rather
// than shown, so it can be thrown here into the caller's trap step instead. It is cleared first so
// an earlier failure cannot resurface, and std::exchange empties it so it is thrown once.
void MainWindow::assignOutputFolder(const QString& text) {
    m_assigningOutputFolder = true;
    m_outputFolderFailure = nullptr;
    m_outputFolderEdit->setText(text); // runs outputFolderChanged when the text changes
    m_assigningOutputFolder = false;
    if (m_outputFolderFailure)
        std::rethrow_exception(std::exchange(m_outputFolderFailure, nullptr));
}

void MainWindow::assignOption(QRadioButton* option, bool on) {
    // Turning on an option that is already on runs no click behaviour, so nothing is written to
    // the settings.
    if (on) {
        if (option->isChecked())
            return;
        option->setChecked(true); // the other one of the group goes off
        if (option == m_saveToFolderOption)
            saveToFolderClicked();
        else
            saveBesideClicked();
        return;
    }
    // Switching off writes no settings and leaves the frame as it was; load sets the frame itself
    // afterwards.
    if (!option->isChecked())
        return;
    // Switching a button off leaves the group without a choice, which a click never does.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void MainWindow::browseOutputFolder() {
    ErrorTrap trap(m_ui, this, formLocation("PushButton5_Click"));
    QString folder;
    trap.step(100, [&] {
        // The last picked folder is read again on each press, so the dialog opens where the
        // previous pick was made.
        m_lastPickedOutputFolder = readSetting(settingKey::kLastPickedOutputFolder, QString());
    });
    trap.step(100, [&] {
        folder = SelectFolder(m_ui, this, QStringLiteral("Please select folder:"),
                              m_lastPickedOutputFolder);
    });
    // An empty result means the dialog was cancelled: nothing is stored and the output folder
    // stays as it was.
    if (trap.test(102, [&] { return folder.isEmpty(); }))
        return;
    trap.step(104, [&] { m_lastPickedOutputFolder = folder; });
    trap.step(104,
              [&] { writeSetting(settingKey::kLastPickedOutputFolder, m_lastPickedOutputFolder); });
    // The output folder is assigned with a trailing separator either way, whether or not the
    // picked folder already ended in one.
    if (trap.test(106, [&] { return !folder.endsWith(kSeparator); }))
        trap.step(108, [&] { assignOutputFolder(folder + kSeparator); });
    else
        trap.step(110, [&] { assignOutputFolder(folder); });
}

// ---- File list commands ---------------------------------------------------------------------

void MainWindow::clearList() {
    ErrorTrap trap(m_ui, this, formLocation("PushButton1_Click"));
    trap.step(100, [&] {
        // Clearing is ignored while the hourglass shows, and the rest text is put back only when
        // no run is under way, since a running batch writes its own progress text.
        if (m_pointer != pointer::Hourglass) {
            m_list->clear();
            // The last run's counts go with its results.
            if (!isConverting())
                m_progressBar->setText(kProgressRestText);
        }
    });
}

namespace {

// The add-files command's trap: error 20476 (the choice does not fit the dialog's buffer)
// tells the user to take the folder command instead and ends the command; every other
// failure gets the error box and the command goes on.
class AddFilesTrap {
public:
    AddFilesTrap(Interaction& ui, QWidget* owner)
        : m_trap(ui, owner, formLocation("PushButton3_Click")), m_ui(ui), m_owner(owner) {}

    bool ended() const { return m_ended; }

    template <class F> void step(int line, F&& statement) {
        // Once the buffer error has ended the command, every later step is skipped.
        if (m_ended)
            return;
        try {
            statement();
        } catch (...) {
            handle(line);
        }
    }

    // A failing test runs the then-branch, unless the failure ended the command.
    template <class F> bool test(int line, F&& condition) {
        // After the end, tests return false, so no then-branch runs.
        if (m_ended)
            return false;
        try {
            return condition();
        } catch (...) {
            handle(line);
            return !m_ended;
        }
    }

private:
    void handle(int line) {
        // Only the buffer-too-small error ends the command; any other error is reported with the
        // step's line number.
        if (currentError().number() == err::DialogBufferTooSmall) {
            m_ended = true;
            msgBox(m_ui, m_owner,
                   QStringLiteral("You've selected too many files to add.\r\rPlease try adding "
                                  "via the \"Add All\" button."),
                   MsgButtons::Ok);
        } else {
            m_trap.reportCurrent(line);
        }
    }

    ErrorTrap m_trap;
    Interaction& m_ui;
    QWidget* m_owner;
    bool m_ended = false;
};

} // namespace

void MainWindow::addFiles() {
    AddFilesTrap trap(m_ui, this);
    // Cleared first so that a cancelled dialog leaves it empty and the test at 114 returns.
    trap.step(104, [&] { m_openFilesDialog.fileName = QString(); });
    trap.step(106, [&] {
        m_openFilesDialog.flags = cdl::OFNReadOnly | cdl::OFNAllowMultiselect | cdl::OFNExplorer |
                                  cdl::OFNLongNames; // 0x280201
    });
    trap.step(108, [&] {
        m_openFilesDialog.dialogTitle =
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
    });
    trap.step(110, [&] {
        m_openFilesDialog.filter = QStringLiteral("PowerPoint Files (*.pptx)|*.pptx");
    });
    trap.step(112, [&] { m_openFilesDialog.showOpen(); });
    if (trap.ended() || trap.test(114, [&] { return m_openFilesDialog.fileName.isEmpty(); }))
        return;

    QStringList parts;
    QString path;
    // A single choice comes back as one full path; several come back as the folder followed by the
    // names. For example "folder\0a.pptx\0b.pptx" gives three parts.
    trap.step(116, [&] { parts = m_openFilesDialog.fileName.split(QChar(u'\0')); });
    if (trap.test(118, [&] { return parts.size() - 1 == 0; })) {
        trap.step(120, [&] { path = parts.at(0); });
        trap.step(122, [&] { m_list->add(path); });
        return;
    }
    if (trap.test(124, [&] { return parts.size() - 1 > 0; })) {
        // If the step at 128 fails, last stays -1 and the loop adds nothing.
        qsizetype first = 0;
        qsizetype last = -1;
        trap.step(126, [&] { first = 0 + 1; });
        trap.step(128, [&] { last = parts.size() - 1; });
        // With the three parts above, i runs from 1 to 2, adding folder + separator + a.pptx and
        // then b.pptx.
        for (qsizetype i = first; i <= last; ++i) { // 134
            trap.step(136, [&] { path = parts.at(0) + kSeparator + parts.at(i); });
            trap.step(138, [&] { path = CollapseBackslashes(path); });
            trap.step(140, [&] { m_list->add(path); });
        } // 142
    }
}

// ---- Help -----------------------------------------------------------------------------------

void MainWindow::showHelp() {
    ErrorTrap trap(m_ui, this, formLocation("PushButton4_Click"));
    trap.step(100, [&] { msgBox(m_ui, this, helpMessage(), MsgButtons::Ok); });
}

// ---- Commands of the other parts of the window ---------------------------------------------

void MainWindow::loadSamples() {
    ErrorTrap trap(m_ui, this, formLocation("PushButton2_Click"));
    trap.step(100, [&] { AddSampleFiles(*m_list, m_ui, this, m_platform.programFolder()); });
}

void MainWindow::addAllInFolder() {
    // Runs without a trap here. The folder command receives a way to set the pointer and a stop
    // test that becomes true once the window has unloaded.
    orv::addAllInFolder(
        m_ui, this, *m_list, [this](int value) { setMousePointer(value); },
        [this] { return m_unloaded; });
}

void MainWindow::startConverting() {
    // The counts are reset only when no run is going; a press during a run keeps the current
    // counts, while the call to m_batch is made in either case.
    if (!isConverting())
        m_runCounts = {};
    m_batch->startConverting();
}

} // namespace orv
