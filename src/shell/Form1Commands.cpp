// The commands of the main window's buttons and the output options.

#include "filelist/FileList.h"
#include "folders/AddAllInFolder.h"
#include "folders/PathHelpers.h"
#include "folders/SelectFolder.h"
#include "samples/Help.h"
#include "samples/Samples.h"
#include "shell/AppInfo.h"
#include "shell/ErrorReport.h"
#include "shell/Form1.h"
#include "shell/Interaction.h"
#include "shell/Platform.h"
#include "shell/RunError.h"
#include "shell/Settings.h"

#include <QLineEdit>
#include <QRadioButton>

namespace orv {

namespace {

QString formLocation(const char* procedure) {
    return locationText(QStringLiteral("Quarnet"), QStringLiteral("Form1"),
                        QLatin1String(procedure));
}

} // namespace

// ---- Output options -------------------------------------------------------------------------

void Form1::storeOptions() {
    // Both options are written on every click, so the setting of the button that went off is
    // stored too; the folder frame is enabled only while Option1 is checked.
    writeSetting(QStringLiteral("Option1"), booleanText(Option1->isChecked()));
    writeSetting(QStringLiteral("Option2"), booleanText(Option2->isChecked()));
    Frame1->setEnabled(Option1->isChecked());
}

void Form1::Option1_Click() {
    storeOptions();
}

void Form1::Option2_Click() {
    storeOptions();
}

// Every change is stored at once, whether it comes from typing or from assignText1.
void Form1::Text1_Change() {
    writeSetting(QStringLiteral("Text1"), Text1->text());
}

// Setting the text runs the change handler synchronously; any failure recorded in m_text1Failure
// during that call is raised here, so it reaches the caller's trap instead of vanishing inside the
// signal.
void Form1::assignText1(const QString& text) {
    m_assigningText1 = true;
    // Cleared first, so a failure left over from an earlier assignment is not raised by this one.
    m_text1Failure = nullptr;
    Text1->setText(text); // runs Text1_Change when the text changes
    m_assigningText1 = false;
    // std::exchange empties the member before the throw, so a recorded failure is raised once
    // only.
    if (m_text1Failure)
        std::rethrow_exception(std::exchange(m_text1Failure, nullptr));
}

// Sets a radio button from code with a click's effects: turning one on runs its click handler,
// which stores both options; turning one off only clears it and stores nothing.
void Form1::assignOption(QRadioButton* option, bool on) {
    if (on) {
        // Already on: nothing changes and no setting is written.
        if (option->isChecked())
            return;
        option->setChecked(true); // the other one of the group goes off
        if (option == Option1)
            Option1_Click();
        else
            Option2_Click();
        return;
    }
    if (!option->isChecked())
        return;
    // Switching a button off leaves the group without a choice, which a click never does.
    option->setAutoExclusive(false);
    // Qt will not uncheck the checked button of an auto-exclusive group, so exclusivity is lifted
    // for this one change and restored right after.
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void Form1::PushButton5_Click() {
    ErrorTrap trap(m_ui, this, formLocation("PushButton5_Click"));
    QString folder;
    // The last chosen folder is read first so the dialog can start there; with none stored the
    // start is an empty string.
    trap.step(100,
              [&] { LastFolderDot = readSetting(QStringLiteral("LastFolderDot"), QString()); });
    trap.step(100, [&] {
        folder = SelectFolder(m_ui, this, QStringLiteral("Please select folder:"), LastFolderDot);
    });
    // An empty answer ends the command, leaving the stored folder and Text1 as they were.
    if (trap.test(102, [&] { return folder.isEmpty(); }))
        return;
    trap.step(104, [&] { LastFolderDot = folder; });
    trap.step(104, [&] { writeSetting(QStringLiteral("LastFolderDot"), LastFolderDot); });
    // The separator is appended only when it is missing, so the assigned text ends with it either
    // way.
    if (trap.test(106, [&] { return !folder.endsWith(kSeparator); }))
        trap.step(108, [&] { assignText1(folder + kSeparator); });
    else
        trap.step(110, [&] { assignText1(folder); });
}

// ---- File list commands ---------------------------------------------------------------------

void Form1::PushButton1_Click() {
    ErrorTrap trap(m_ui, this, formLocation("PushButton1_Click"));
    trap.step(100, [&] {
        // While the hourglass shows, the click does nothing.
        if (m_pointer != pointer::Hourglass)
            m_list->clear();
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

    // After the command has ended, later steps are skipped without running.
    template <class F> void step(int line, F&& statement) {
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
        // An ended command answers false, so neither the then-branch nor its steps run.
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
        // Only the dialog-buffer error ends the command; the error is read once per failure.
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

// With multiselect, FileName holds either one full path, or the folder followed by the chosen
// names, all separated by NUL characters.
void Form1::PushButton3_Click() {
    AddFilesTrap trap(m_ui, this);
    trap.step(104, [&] { CommonDialog1.FileName = QString(); });
    trap.step(106, [&] {
        CommonDialog1.Flags = cdl::OFNReadOnly | cdl::OFNAllowMultiselect | cdl::OFNExplorer |
                              cdl::OFNLongNames; // 0x280201
    });
    trap.step(108, [&] {
        CommonDialog1.DialogTitle =
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
    });
    trap.step(110,
              [&] { CommonDialog1.Filter = QStringLiteral("PowerPoint Files (*.pptx)|*.pptx"); });
    trap.step(112, [&] { CommonDialog1.ShowOpen(); });
    // The buffer error from ShowOpen stops the command here; otherwise an empty name means nothing
    // was chosen.
    if (trap.ended() || trap.test(114, [&] { return CommonDialog1.FileName.isEmpty(); }))
        return;

    QStringList parts;
    QString path;
    trap.step(116, [&] { parts = CommonDialog1.FileName.split(QChar(u'\0')); });
    // "C:\A\x.pptx" splits into one part and is added as it stands; "C:\A", "x.pptx", "y.pptx"
    // (three parts) take the loop below.
    if (trap.test(118, [&] { return parts.size() - 1 == 0; })) {
        trap.step(120, [&] { path = parts.at(0); });
        trap.step(122, [&] { m_list->add(path); });
        return;
    }
    if (trap.test(124, [&] { return parts.size() - 1 > 0; })) {
        qsizetype first = 0;
        qsizetype last = -1;
        trap.step(126, [&] { first = 0 + 1; });
        trap.step(128, [&] { last = parts.size() - 1; });
        // The loop runs from 1 to size - 1 and joins part 0 (the folder) to each name;
        // CollapseBackslashes is applied to every joined path before it is added.
        for (qsizetype i = first; i <= last; ++i) { // 134
            trap.step(136, [&] { path = parts.at(0) + kSeparator + parts.at(i); });
            trap.step(138, [&] { path = CollapseBackslashes(path); });
            trap.step(140, [&] { m_list->add(path); });
        } // 142
    }
}

// ---- Help -----------------------------------------------------------------------------------

void Form1::PushButton4_Click() {
    ErrorTrap trap(m_ui, this, formLocation("PushButton4_Click"));
    trap.step(100, [&] { msgBox(m_ui, this, helpMessage(), MsgButtons::Ok); });
}

// ---- Commands of the other parts of the window ---------------------------------------------

void Form1::PushButton2_Click() {
    ErrorTrap trap(m_ui, this, formLocation("PushButton2_Click"));
    // The sample files are looked for under the program folder.
    trap.step(100, [&] { AddSampleFiles(*m_list, m_ui, this, m_platform.programFolder()); });
}

void Form1::PushButton6_Click() {
    // Passes the list with two callbacks: one that sets this window's pointer and one that tells
    // whether the window has been unloaded.
    orv::PushButton6_Click(
        m_ui, this, *m_list, [this](int value) { setMousePointer(value); },
        [this] { return m_unloaded; });
}

void Form1::PushButton7_Click() {
    m_batch->PushButton7_Click();
}

} // namespace orv
