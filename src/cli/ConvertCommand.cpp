/*
 * Runs the command-line conversion: it parses the arguments, answers help, version and argument
 * errors at once, then opens the optional report, prints isolation notes, gathers and plans the
 * batch and drives a BatchRun until it ends. Each finished file passes through a chain of views:
 * StoppingView wraps OriginRecordingView, which wraps the ReportingView when there is a report and
 * the ConsoleView otherwise. ConsoleInteraction stands in for dialogs, turning message boxes into
 * stderr lines and the one yes/no question into --yes, a terminal prompt or a refusal. The exit
 * status is chosen last, from refusal, stop signal, the console's summary and report write errors.
 */
#include "cli/ConvertCommand.h"

#include "base/ErrorReport.h"
#include "base/Interaction.h"
#include "cli/ConsoleText.h"
#include "cli/ConsoleView.h"
#include "cli/ConvertReport.h"
#include "cli/ResultOrigin.h"
#include "cli/Shards.h"
#include "cli/StopSignals.h"
#include "convert/Automation.h"
#include "convert/BatchRun.h"
#include "convert/ConversionWorkers.h"
#include "convert/Converter.h"
#include "convert/EngineCount.h"
#include "convert/OutputNames.h"
#include "convert/OutputOptions.h"
#include "engine/EngineProcess.h"
#include "filelist/AddAllInFolder.h"
#include "filelist/FileList.h"
#include "folders/AddFolder.h"
#include "folders/PathHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// Flushes after each text, so a prompt is on screen before fgets waits and messages from different
// calls keep their order.
void print(FILE* f, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fflush(f);
}

// A null stream counts as no terminal.
bool isTerminal(FILE* f) {
    return f && ::isatty(::fileno(f)) == 1;
}

// A message on one line, with nothing in it (a file's name) that the terminal would obey.
QString oneLine(const QString& text) {
    // Newlines become spaces first, so the message prints as a single line.
    QString t = displayText(text);
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return escapeControls(t);
}

// The same, keeping the text's own line breaks.
QString linesOf(const QString& text) {
    // Each line is escaped on its own, so the breaks between lines survive.
    QStringList lines = displayText(text).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = escapeControls(line);
    return lines.join(QLatin1Char('\n'));
}

// Dialogs on a terminal: error boxes become lines on stderr, the one question is answered by
// --yes, asked when there is a terminal and refused when there is none.
class ConsoleInteraction final : public Interaction {
public:
    ConsoleInteraction(const ConsoleStreams& s, bool yes) : m_s(s), m_yes(yes) {}

    // Serialised by the mutex, as workers on several threads may call it at once; the question is
    // asked under the same lock, so only one prompt is open at a time.
    MsgAnswer messageBox(QWidget*, const QString& text, const QString& caption, MsgButtons buttons,
                         MsgIcon) override {
        std::lock_guard lock(m_mutex);
        if (buttons == MsgButtons::YesNo)
            return ask(text);
        // Only the text before the first "\r\n" is printed: "Cannot open x\r\ndetails" prints
        // "orvalis-convert: Cannot open x".
        if (caption == kErrorCaption) {
            // A file's own failures are listed by the progress display; others are shown here.
            if (!text.contains(convertFileLocation()))
                print(m_s.err, QStringLiteral("orvalis-convert: %1\n")
                                   .arg(oneLine(text.section(QLatin1String("\r\n"), 0, 0))));
            return MsgAnswer::Ok;
        }
        // "Done." is dropped, since the console summary reports the end of the run.
        if (text != QLatin1String("Done."))
            print(m_s.err, QStringLiteral("orvalis-convert: %1\n").arg(oneLine(text)));
        return MsgAnswer::Ok;
    }
    // Nothing can be typed or chosen without a window, so these give empty answers or false.
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override {
        return QString();
    }
    QStringList openFiles(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    bool openUrl(const QUrl&) override { return false; }

    // True once a question was answered no or could not be asked; runConvertCommand reads it to
    // choose status 3.
    bool refused() const { return m_refused; }

private:
    // Both stdin and stderr must be terminals, since the prompt goes to stderr and the answer is
    // read from stdin. Only a first character of y or Y is yes; an empty line, end of input or
    // anything else is no. A line longer than 63 bytes is read only in part, but only its first
    // character matters.
    MsgAnswer ask(const QString& question) {
        if (m_yes)
            return MsgAnswer::Yes;
        if (!isTerminal(m_s.in) || !isTerminal(m_s.err)) {
            print(m_s.err, QStringLiteral("orvalis-convert: %1\norvalis-convert: no terminal to "
                                          "ask; answer with --yes to proceed.\n")
                               .arg(linesOf(question)));
            m_refused = true;
            return MsgAnswer::No;
        }
        print(m_s.err, linesOf(question) + QStringLiteral(" [y/N] "));
        char line[64] = {};
        const bool yes =
            std::fgets(line, sizeof line, m_s.in) && (line[0] == 'y' || line[0] == 'Y');
        m_refused = !yes;
        return yes ? MsgAnswer::Yes : MsgAnswer::No;
    }

    ConsoleStreams m_s;
    bool m_yes;
    bool m_refused = false;
    std::mutex m_mutex;
};

// The run did not start, as another engine runs and nobody answered the question.
constexpr int kRefusedStatus = 3;

// Shows at most 80 bytes of the cut line and adds "..." when more was cut.
QString droppedTailNote(const QString& report, const QByteArray& tail) {
    QString shown = QString::fromUtf8(tail.left(80));
    if (tail.size() > 80)
        shown += QStringLiteral("...");
    return QStringLiteral("orvalis-convert: --report: the last line of %1 was unfinished (a run "
                          "stopped while writing it); it was removed so that every line is a "
                          "whole row: %2\n")
        .arg(quotePath(report), escapeControls(shown));
}

QString cannotRecordNote(const QString& output, int error) {
    return QStringLiteral("orvalis-convert: note: cannot record with %1 which file it was made "
                          "from (%2); --skip-up-to-date converts such files again\n")
        .arg(quotePath(output), QString::fromLocal8Bit(std::strerror(error)));
}

// Files and folders that the folder intake could not take, one line per folder, the first few.
void tellPassedOver(FILE* err, const PassedOver& passedOver) {
    // At most ten folders are listed. `rest` starts at the total and loses each listed count, so
    // the closing line holds what the unlisted folders hold: with 12 folders, 30 items and 25 of
    // them in the first ten, it prints "5 more item(s) in 2 more folder(s)". Any reason other than
    // Undecodable and PathTooLong is worded as a name not allowed.
    constexpr qsizetype kShown = 10;
    const QList<PassedOver::Place>& places = passedOver.places();
    int rest = passedOver.total();
    for (qsizetype i = 0; i < places.size() && i < kShown; ++i) {
        const PassedOver::Place& p = places[i];
        const char* why = p.reason == PassedOver::Reason::Undecodable
                              ? "the name is not valid UTF-8"
                          : p.reason == PassedOver::Reason::PathTooLong
                              ? "the path is longer than the system allows"
                              : "the name is not allowed";
        print(err, QStringLiteral("orvalis-convert: passed over %1 item(s) in %2: %3\n")
                       .arg(p.count)
                       .arg(quotePath(p.folder), QLatin1String(why)));
        rest -= p.count;
    }
    if (places.size() > kShown)
        print(err, QStringLiteral("orvalis-convert: passed over %1 more item(s) in %2 more "
                                  "folder(s)\n")
                       .arg(rest)
                       .arg(places.size() - kShown));
}

// Why a path argument that no text can name is not converted.
QString undecodablePathReason(const QByteArray& nativePath) {
    // errno is read only when stat failed. A missing file or a missing folder on the way is told
    // as such; any other failure, and a file that exists, is put down to the encoding.
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return QStringLiteral("the file does not exist");
    return QStringLiteral("the name is not valid UTF-8");
}

} // namespace

// Each argument is turned into the file system's bytes, so both overloads parse the same kind of
// input.
int runConvertCommand(const QStringList& arguments, const LimitedAutomationFactory& makeAutomation,
                      const ConsoleStreams& streams) {
    QList<QByteArray> nativeArguments;
    for (const QString& argument : arguments)
        nativeArguments.append(QFile::encodeName(argument));
    return runConvertCommand(nativeArguments, makeAutomation, streams);
}

int runConvertCommand(const QList<QByteArray>& nativeArguments,
                      const LimitedAutomationFactory& makeAutomation,
                      const ConsoleStreams& streams) {
    // Help and version exit 0. A parse error exits 2 with a pointer to --help.
    const ConvertArguments args = parseConvertArguments(nativeArguments);
    switch (args.action) {
    case ConvertArguments::Action::Help:
        print(streams.out, convertUsage());
        return 0;
    case ConvertArguments::Action::Version:
        print(streams.out, convertVersion());
        return 0;
    case ConvertArguments::Action::Error:
        print(streams.err, QStringLiteral("orvalis-convert: %1\nTry 'orvalis-convert --help'.\n")
                               .arg(escapeControls(args.error)));
        return 2;
    case ConvertArguments::Action::Convert:
        break;
    }

    // From here on a stop signal ends the run in order.
    StopSignals stop;
    // Every engine, the first one and each worker's, is made through makeStoppable.
    const LimitedAutomationFactory makeStoppable = stop.stoppable(makeAutomation);
    // The --out folder is made before anything else, and failing to make it counts as bad
    // arguments (status 2); an existing folder passes.
    if (!args.beside && !QDir().mkpath(args.outDir)) {
        print(streams.err, QStringLiteral("orvalis-convert: --out: cannot make the folder %1\n")
                               .arg(quotePath(args.outDir)));
        return 2;
    }
    std::unique_ptr<ConvertReport> report;
    // The report is opened before any work, so a report that cannot be opened ends the run with
    // status 2 before anything converts. A cut last line left by an earlier stopped run is noted.
    if (!args.report.isEmpty()) {
        QString error;
        report = ConvertReport::open(args.report, streams.out, &error);
        if (!report) {
            print(streams.err,
                  QStringLiteral("orvalis-convert: --report: %1\n").arg(escapeControls(error)));
            return 2;
        }
        if (!report->droppedTail().isEmpty())
            print(streams.err, droppedTailNote(args.report, report->droppedTail()));
    }

    // The isolation and cache notes are only printed; the run goes on in every case.
    if (!networkIsolationWorks())
        print(streams.err,
              QStringLiteral("orvalis-convert: note: this system does not let the engine run "
                             "without network access; only LibreOffice's own blocking of links "
                             "protects this run\n"));
    if (!fileIsolationWorks())
        print(streams.err,
              QStringLiteral("orvalis-convert: note: this system does not let the engine run apart "
                             "from your files; only its own cutting of links protects this run\n"));
    if (const QString cache = sharedExtensionCacheProblem(
            sharedExtensionCache(EngineOptions::defaults().programFolder));
        !cache.isEmpty())
        print(streams.err, QStringLiteral("orvalis-convert: note: %1\n").arg(cache));
    // Only asks whether another engine of this user runs; the files convert on the workers.
    const std::unique_ptr<Automation> automation = makeStoppable(args.limits);
    // Declared before `workers`, which keeps a reference to it, so it is destroyed after them.
    ConsoleInteraction ui(streams, args.yes);
    std::unique_ptr<ConversionWorkers> workers;
    // The workers take `ui`, `automation` and `makeStoppable` by reference, and all of these
    // outlive them. With --skip-up-to-date, the workers start only once the plan shows a file to
    // convert, so a run where every result is current starts no worker engine.
    auto startWorkers = [&] {
        // Each with an engine of its own; the first starts its engine at once.
        workers = std::make_unique<ConversionWorkers>([&] { return makeStoppable(args.limits); },
                                                      *automation, args.jobs, ui, nullptr);
    };
    // The first engine starts while the files are gathered, unless they may all be up to date.
    if (!args.skipUpToDate)
        startWorkers();
    PassedOver passedOver;
    const QList<BatchFile> files = gatherBatchFiles(args.paths, args.extension, ui, &passedOver);
    tellPassedOver(streams.err, passedOver);
    const FixedOutputOptions options(!args.beside, args.beside, args.outDir, args.verify);
    // The same claims go to planBatch and BatchRun.
    OutputNameClaims claims;
    const BatchPlan plan =
        planBatch(files, options, {args.shardIndex, args.shardCount}, args.skipUpToDate, claims);
    // Nothing at all to do ends the run with status 0, without a report row or a summary.
    // Undecodable paths alone still go on, so that each of them is told.
    if (plan.toConvert.isEmpty() && plan.skipped.isEmpty() && args.undecodablePaths.isEmpty()) {
        print(streams.err, QStringLiteral("orvalis-convert: no files to convert\n"));
        return 0;
    }
    // Skipped files get their report rows first, before any converted or failed row.
    for (const BatchPlan::Skipped& s : plan.skipped) {
        if (report)
            report->add(skippedRow(s.source, s.output));
    }

    // With the report on standard output, the summary goes to standard error.
    ConsoleStreams viewStreams = streams;
    // When the report is written to standard output, the summary goes to standard error, so
    // standard output holds only report lines.
    if (args.report == QLatin1String("-"))
        viewStreams.out = streams.err;
    ConsoleView console(viewStreams.err, viewStreams.out, args.verbosity, args.verify);
    for (const QByteArray& path : args.undecodablePaths)
        console.pathRefused(path, undecodablePathReason(path));
    for (const BatchPlan::Skipped& s : plan.skipped)
        console.fileSkipped(s.source);
    std::optional<ReportingView> reporting;
    if (report)
        reporting.emplace(console, *report, plan.reconvertReasons);
    // The cast gives both branches of the conditional the common type BatchView&.
    OriginRecordingView recording(reporting ? static_cast<BatchView&>(*reporting) : console,
                                  plan.origins, [&](const QString& output, int error) {
                                      print(streams.err, cannotRecordNote(output, error));
                                  });
    StoppingView view(recording, stop);
    // Counts skipped files as well as those to convert, for the stop line.
    const int fileCount = static_cast<int>(plan.toConvert.size() + plan.skipped.size());
    // Prints how far the run got and returns the status for the signal that stopped it.
    const auto stopped = [&] {
        print(streams.err,
              QStringLiteral("orvalis-convert: %1\n")
                  .arg(view.stopLine(fileCount, static_cast<int>(plan.skipped.size()))));
        return StopSignals::exitStatus(stop.signal());
    };
    // A signal that came during gathering and planning ends the run before any file starts.
    if (stop.signal())
        return stopped();
    // Starts the workers now if --skip-up-to-date held them back.
    if (!plan.toConvert.isEmpty()) {
        if (!workers)
            startWorkers();
        FileList list;
        list.addMany(plan.toConvert);
        // With several engines, larger files first: no engine is left with a big one at the end
        // while the others have nothing to do. The summary keeps the list's order.
        BatchRun run(*automation, ui, nullptr, list, options, view, *workers, &claims,
                     args.jobs > 1 ? StartOrder::LargerFirst : StartOrder::List);
        // WaitForMoreEvents blocks until an event comes, so the loop waits without spinning until
        // the run ends.
        run.startConverting();
        while (run.isConverting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Only a signal with files still unended counts. With 5 files to convert, 5 ended and a
    // signal, the run ends with its normal status.
    const bool unfinished = stop.signal() && view.ended() < static_cast<int>(plan.toConvert.size());
    // The refused status 3 applies only when no file started and the run was not cut short by a
    // signal.
    if (ui.refused() && console.started() == 0 && !unfinished) {
        print(streams.err, QStringLiteral("orvalis-convert: stopped; nothing was converted\n"));
        return kRefusedStatus;
    }
    // The summary is printed even on a stop, before the stop line.
    const int status = console.finish(static_cast<int>(plan.skipped.size()));
    if (unfinished)
        return stopped();
    // A failure to write the report gives status 1 even when every file converted.
    if (report && !report->writeError().isEmpty()) {
        print(streams.err,
              QStringLiteral("orvalis-convert: %1\n").arg(escapeControls(report->writeError())));
        return 1;
    }
    return status;
}

} // namespace orv
