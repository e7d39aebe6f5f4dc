#pragma once

#include "convert/FileOutcome.h"

#include <QList>
#include <QString>

class QWidget;

namespace orv {

class Automation;
class FileList;
class Interaction;
class OutputNameClaims;
class OutputOptions;

// What a batch run shows while it works: the window's pointer and progress bar, or a terminal.
class BatchView {
public:
    virtual ~BatchView() = default;
    virtual void setMousePointer(int value) = 0;
    virtual void setProgressValue(int value) = 0;
    virtual void setProgressText(const QString& text) = 0;
    // True when the program is ending: the run stops before the next file.
    virtual bool stopRequested() const { return false; }
    // Before each file: its step number, the steps of the run and its path.
    virtual void fileStarting(int /*step*/, int /*steps*/, const QString& /*path*/) {}
    // After each file, with what became of it.
    virtual void fileDone(const FileOutcome& /*outcome*/) {}
};

inline const QString kProgressRestText = QStringLiteral("Progress Bar");

// "Start Converting": converts every entry of the list, in list order, one file at a time.
// Output names are claimed in `claims` when given (names worked out before the run), otherwise
// in claims of the run's own.
class BatchRun {
public:
    BatchRun(Automation& automation, Interaction& ui, QWidget* owner, FileList& list,
             const OutputOptions& options, BatchView& view, OutputNameClaims* claims = nullptr);

    // True while a run is under way; a second start meanwhile does nothing.
    bool Converting() const { return m_converting; }

    void PushButton7_Click();

private:
    Automation& m_automation;
    Interaction& m_ui;
    QWidget* m_owner;
    FileList& m_list;
    const OutputOptions& m_options;
    BatchView& m_view;
    OutputNameClaims* m_claims;
    bool m_converting = false;
};

} // namespace orv
