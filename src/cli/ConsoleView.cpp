/*
 * Writes a conversion run's progress and results to two streams. canRedrawLine and terminalColumns
 * decide whether one line is rewritten in place and how wide it may be. fileStarting, fileDone and
 * pathRefused update counts and the failed, lossy and renamed lists under one mutex. tell and
 * drawProgress share m_drawn, so a message first erases a standing progress line. finish comes
 * last: it erases that line, sorts the lists by step and writes the summary, returning the exit
 * status.
 */
#include "cli/ConsoleView.h"

#include "cli/ConsoleText.h"
#include "folders/PathHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orv {

namespace {

// Estimates from fewer files jump about too much to help.
constexpr int kDoneBeforeEstimates = 3;

// A carriage return to the first column, then ESC [K erasing to the end of the line, so what
// follows replaces the progress line instead of trailing it.
const QString kClearLine = QStringLiteral("\r\033[K");

// Flushed each time, since a progress line ends without a newline and would otherwise wait in the
// stream's buffer.
void write(FILE* f, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fflush(f);
}

// Below one file a second the rate is given per minute, so 0.25 files/s reads "15.0 files/min"
// rather than a near-zero figure.
QString rateText(double filesPerSecond) {
    if (filesPerSecond >= 1.0)
        return QStringLiteral("%1 files/s").arg(filesPerSecond, 0, 'f', 1);
    return QStringLiteral("%1 files/min").arg(filesPerSecond * 60.0, 0, 'f', 1);
}

// Hours appear only when there are any: 3725 s gives "1:02:05", 125 s gives "2:05" with the
// minutes unpadded.
QString durationText(qint64 seconds) {
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const auto twoDigits = [](qint64 n) {
        return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    };
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(twoDigits(m), twoDigits(s))
                 : QStringLiteral("%1:%2").arg(m).arg(twoDigits(s));
}

} // namespace

// A missing stream, a pipe or file, an unset or empty TERM, or TERM "dumb" all give false.
bool canRedrawLine(FILE* stream) {
    if (!stream || ::isatty(::fileno(stream)) != 1)
        return false;
    const char* term = std::getenv("TERM");
    return term && *term && qstrcmp(term, "dumb") != 0;
}

// TIOCGWINSZ fails for a pipe or file and a zero width counts as unknown; COLUMNS is then taken
// only when it holds a positive whole number.
int terminalColumns(FILE* stream) {
    winsize size{};
    if (stream && ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

// Redrawing is settled once here; Quiet never redraws, so it writes no progress at all.
ConsoleView::ConsoleView(FILE* progress, FILE* summary, Verbosity verbosity, bool verifying)
    : m_progress(progress), m_summary(summary), m_verbosity(verbosity),
      m_redraw(verbosity != Verbosity::Quiet && canRedrawLine(progress)), m_verifying(verifying) {}

void ConsoleView::fileStarting(int step, int steps, const QString& path) {
    std::lock_guard lock(m_mutex);
    // The first start starts the clock, so rates count from there rather than from construction.
    if (m_started++ == 0)
        m_clock.start();
    m_steps = steps;
    // fileDone gets only the outcome, so the step is kept by path to list results in step order
    // however files finish.
    m_position.insert(path, step);
    if (m_redraw) {
        m_current = quotePath(GetFileNamePart(path));
        drawProgress();
    } else if (m_verbosity != Verbosity::Quiet) {
        write(m_progress, QStringLiteral("[%1/%2] %3\n").arg(step).arg(steps).arg(quotePath(path)));
    }
}

void ConsoleView::fileDone(const FileOutcome& outcome) {
    std::lock_guard lock(m_mutex);
    ++m_done;
    const QString& path = outcome.source;
    const int position = m_position.value(path);
    if (outcome.converted()) {
        ++m_converted;
        if (outcome.renamed)
            m_renamed.append({position, quotePath(path), quotePath(outcome.output)});
        if (!outcome.losses.isEmpty())
            m_lossy.append({position, quotePath(path), outcome.losses});
        if (m_verbosity == Verbosity::Verbose)
            tell(QStringLiteral("%1: %2 -> %3\n")
                     .arg(outcome.losses.isEmpty() ? QStringLiteral("converted")
                                                   : QStringLiteral("converted with losses"),
                          quotePath(path), quotePath(outcome.output)));
    } else {
        // Failures are told at every verbosity, Quiet included, since tell ignores it.
        const Failed failed{position, quotePath(path), escapeControls(outcome.reason())};
        m_failed.append(failed);
        tell(QStringLiteral("failed: %1: %2\n").arg(failed.path, failed.reason));
    }
    if (m_redraw)
        drawProgress();
}

void ConsoleView::pathRefused(const QByteArray& nativePath, const QString& reason) {
    std::lock_guard lock(m_mutex);
    // Before the run's files, in the order given.
    const Failed failed{-1, quotePath(nativePath), escapeControls(reason)};
    m_failed.append(failed);
    tell(QStringLiteral("failed: %1: %2\n").arg(failed.path, failed.reason));
}

void ConsoleView::fileSkipped(const QString& source) {
    std::lock_guard lock(m_mutex);
    if (m_verbosity == Verbosity::Verbose)
        tell(QStringLiteral("skipped: %1: up to date\n").arg(quotePath(source)));
}

int ConsoleView::started() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

int ConsoleView::finish(int skipped) {
    std::lock_guard lock(m_mutex);
    // The progress line is erased first so the summary starts on a clean line.
    if (m_drawn) {
        write(m_progress, kClearLine);
        m_drawn = false;
    }
    const auto byPosition = [](const auto& a, const auto& b) { return a.position < b.position; };
    // stable_sort keeps refused paths, all at -1, in the order given and ahead of every step at 0
    // or above.
    std::stable_sort(m_failed.begin(), m_failed.end(), byPosition);
    int refused = 0;
    for (const Failed& f : std::as_const(m_failed))
        refused += f.position < 0 ? 1 : 0;
    // Refused paths got no step, so they join the total: 10 steps all done, 2 refused and 7
    // converted give "Converted 7 of 12 file(s); 5 failed:".
    QString summary =
        QStringLiteral("Converted %1 of %2 file(s)").arg(m_converted).arg(m_steps + refused);
    summary += m_failed.isEmpty() ? QStringLiteral(".\n")
                                  : QStringLiteral("; %1 failed:\n").arg(m_failed.size());
    for (const Failed& f : std::as_const(m_failed))
        summary += QStringLiteral("  %1: %2\n").arg(f.path, f.reason);
    std::stable_sort(m_lossy.begin(), m_lossy.end(), byPosition);
    if (!m_lossy.isEmpty())
        summary += QStringLiteral("%1 file(s) converted with losses:\n").arg(m_lossy.size());
    else if (m_verifying && m_converted)
        summary += QStringLiteral("Nothing was lost in the converted file(s).\n");
    for (const Lossy& l : std::as_const(m_lossy)) {
        summary += QStringLiteral("  %1:\n").arg(l.path);
        for (const QString& loss : l.losses)
            summary += QStringLiteral("    %1\n").arg(escapeControls(loss));
    }
    std::stable_sort(m_renamed.begin(), m_renamed.end(), byPosition);
    if (!m_renamed.isEmpty())
        summary += QStringLiteral("%1 result(s) renamed, as an earlier file of this run had "
                                  "the same name:\n")
                       .arg(m_renamed.size());
    for (const Failed& r : std::as_const(m_renamed))
        summary += QStringLiteral("  %1: written as %2\n").arg(r.path, r.reason);
    if (skipped > 0)
        summary += QStringLiteral("%1 file(s) skipped as up to date.\n").arg(skipped);
    write(m_summary, summary);
    // Any failure, refused paths included, makes the status 1; losses and skips keep it 0.
    return m_failed.isEmpty() ? 0 : 1;
}

void ConsoleView::tell(const QString& line) {
    if (m_drawn) {
        write(m_progress, kClearLine);
        m_drawn = false;
    }
    write(m_progress, line);
}

void ConsoleView::drawProgress() {
    // Asked each time, so that a resized window gets lines that fit it.
    write(m_progress, kClearLine + progressLine(terminalColumns(m_progress)));
    m_drawn = true;
}

QString ConsoleView::progressLine(int columns) const {
    // The last column stays free: some terminals wrap as soon as it is written.
    const int room = columns - 1;
    QString head;
    // 80 columns leave a room of 79 and a 24-wide bar; a room of 40 to 69 a 10-wide bar; under 40
    // none.
    const int barWidth = room >= 70 ? 24 : room >= 40 ? 10 : 0;
    if (barWidth > 0) {
        // With 6 of 16 done on a 24-wide bar, 6*24/16 = 9 marks and 15 dots; no steps yet gives an
        // empty bar, not a division by zero.
        const int filled = m_steps ? m_done * barWidth / m_steps : 0;
        head = QStringLiteral("[%1%2] ").arg(QString(filled, QLatin1Char('#')),
                                             QString(barWidth - filled, QLatin1Char('.')));
    }
    head += QStringLiteral("%1 of %2").arg(m_done).arg(m_steps);
    const double seconds = m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0.0;
    // With 6 done in 12 s the rate is 0.5 files/s, shown as "30.0 files/min", and the 10 left take
    // 10/0.5 + 0.5 = 20.5, cut to 20, "0:20".
    if (m_done >= kDoneBeforeEstimates && seconds > 0) {
        const double rate = m_done / seconds;
        const auto left = static_cast<qint64>((m_steps - m_done) / rate + 0.5);
        head += QStringLiteral("  %1  %2 left").arg(rateText(rate), durationText(left));
    }
    // The name takes what is left, cut at its start so that its end stays readable.
    constexpr int kShortestName = 8;
    // The name shows only if at least 8 columns remain after the head and two spaces; otherwise
    // the head alone is cut to the room.
    if (head.size() + 2 + kShortestName <= room && !m_current.isEmpty())
        return head + QStringLiteral("  ") + cutToWidth(m_current, room - int(head.size()) - 2);
    return head.left(std::max(room, 0));
}

} // namespace orv
