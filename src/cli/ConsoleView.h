#pragma once

#include "cli/ConvertArguments.h"
#include "convert/BatchRun.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <mutex>

namespace orv {

// True when `stream` is a terminal that can redraw its line: not a pipe or a file, and TERM
// names a terminal other than "dumb".
bool canRedrawLine(FILE* stream);

// The columns of the terminal behind `stream`: its window's width, else $COLUMNS, else 80.
int terminalColumns(FILE* stream);

// The command's progress and results on the console. On a terminal that can redraw a line, one
// line rewrites itself (cut to the terminal's width, with the rate and the time left once a few
// files are done); elsewhere each file gets a plain line as it starts. Failures are told as they
// happen, the summary at the end. Every path and reason is shown with its control characters
// escaped, so names never drive the terminal and each line stays one line.
class ConsoleView final : public BatchView {
public:
    using Verbosity = ConvertArguments::Verbosity;

    // Progress and per-file lines go to `progress`, the summary to `summary`.
    ConsoleView(FILE* progress, FILE* summary, Verbosity verbosity, bool verifying);

    void setMousePointer(int) override {}
    void setProgressValue(int) override {}
    void setProgressText(const QString&) override {}
    void fileStarting(int step, int steps, const QString& path) override;
    void fileDone(const FileOutcome& outcome) override;

    // A path argument the run cannot take at all (its name as given), counted as failed.
    void pathRefused(const QByteArray& nativePath, const QString& reason);
    // A file left out as up to date; told when verbose.
    void fileSkipped(const QString& source);

    int started() const;
    // The closing summary, failures in list order; the exit status. Skipped files are no failures.
    int finish(int skipped = 0);

private:
    struct Failed {
        int position;
        QString path;   // as shown
        QString reason; // as shown
    };
    struct Lossy {
        int position;
        QString path;
        QStringList losses;
    };

    void tell(const QString& line); // a line of its own, above the progress line
    void drawProgress();
    QString progressLine(int columns) const;

    FILE* m_progress;
    FILE* m_summary;
    Verbosity m_verbosity;
    bool m_redraw;
    bool m_verifying;
    mutable std::mutex m_mutex;
    bool m_drawn = false; // a progress line stands on the terminal
    QElapsedTimer m_clock;
    QString m_current; // the name of the file started last, as shown
    int m_started = 0;
    int m_done = 0;
    int m_steps = 0;
    int m_converted = 0;
    QHash<QString, int> m_position;
    QList<Failed> m_failed;
    QList<Failed> m_renamed; // `reason` holds the name written
    QList<Lossy> m_lossy;
};

} // namespace orv
