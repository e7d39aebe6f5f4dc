#pragma once

#include "convert/FileOutcome.h"

#include <QList>
#include <QString>
#include <memory>

class QWidget;

namespace orv {

class Automation;
class ConversionWorkers;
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
    // Before each file: its place in the list, the steps of the run and its path.
    virtual void fileStarting(int /*step*/, int /*steps*/, const QString& /*path*/) {}
    // After each file, with what became of it.
    virtual void fileDone(const FileOutcome& /*outcome*/) {}
    // The same, with the key of the list entry the file was read from (FileList::key), for
    // runs whose files end in any order.
    virtual void entryDone(quint64 /*key*/, const FileOutcome& outcome) { fileDone(outcome); }
    // After the last file, once "Done." has been answered.
    virtual void runEnded() {}
};

inline const QString kProgressRestText = QStringLiteral("Progress Bar");

// The order in which a run starts its files.
enum class StartOrder {
    List,       // as the list holds them; each entry is read at its turn
    LargerFirst // largest file first, so that no engine is left with a big one at the end
};

// "Start Converting": converts every entry of the list on the workers' threads, as many at once
// as there are workers. The start returns at once; each file is taken (its entry and the output
// options read, the progress shown) when a worker is free, and the run ends with "Done." once
// the last file has ended. The window and orvalis-convert both run their batches here. Output
// names are claimed in `claims` when given (names worked out before the run), otherwise in
// claims of the run's own; either way in list order.
class BatchRun {
public:
    BatchRun(Automation& automation, Interaction& ui, QWidget* owner, FileList& list,
             const OutputOptions& options, BatchView& view, ConversionWorkers& workers,
             OutputNameClaims* claims = nullptr, StartOrder order = StartOrder::List);
    ~BatchRun();

    // True while a run is under way; a second start meanwhile does nothing.
    bool isConverting() const { return m_converting; }

    void startConverting();

private:
    struct Run;
    // Lines 116 and 118: the bar and its text for the file at `step` now starting.
    void showProgress(ErrorTrap& trap, int step, const QString& path);
    // Hands files to free workers, and ends the run after the last one.
    void dispatch();
    // Once the view asks to stop.
    void stopTaking();
    void finish();

    ConversionWorkers& m_workers;
    std::unique_ptr<Run> m_run;
    bool m_dispatching = false;
    bool m_dispatchAgain = false;

    Automation& m_automation;
    Interaction& m_ui;
    QWidget* m_owner;
    FileList& m_list;
    const OutputOptions& m_options;
    BatchView& m_view;
    OutputNameClaims* m_claims;
    StartOrder m_order;
    bool m_converting = false;
};

} // namespace orv
