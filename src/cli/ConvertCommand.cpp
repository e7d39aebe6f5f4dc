#include "cli/ConvertCommand.h"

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
#include "filelist/FileList.h"
#include "folders/AddAllInFolder.h"
#include "folders/AddFolder.h"
#include "folders/PathHelpers.h"
#include "shell/ErrorReport.h"
#include "shell/Interaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace orv {

namespace {

void print(FILE* f, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fflush(f);
}

bool isTerminal(FILE* f) {
    return f && ::isatty(::fileno(f)) == 1;
}

QString oneLine(const QString& text) {
    QString t = displayText(text);
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

// Dialogs on a terminal: error boxes become lines on stderr, the one question is answered by
// --yes, asked when there is a terminal and refused when there is none.
class ConsoleInteraction final : public Interaction {
public:
    ConsoleInteraction(const ConsoleStreams& s, bool yes) : m_s(s), m_yes(yes) {}

    MsgAnswer messageBox(QWidget*, const QString& text, const QString& caption, MsgButtons buttons,
                         MsgIcon) override {
        std::lock_guard lock(m_mutex);
        if (buttons == MsgButtons::YesNo)
            return ask(text);
        if (caption == kErrorCaption) {
            // A file's own failures are listed by the progress display; others are shown here.
            if (!text.contains(convertFileLocation()))
                print(m_s.err, QStringLiteral("orvalis-convert: %1\n")
                                   .arg(oneLine(text.section(QLatin1String("\r\n"), 0, 0))));
            return MsgAnswer::Ok;
        }
        if (text != QLatin1String("Done."))
            print(m_s.err, QStringLiteral("orvalis-convert: %1\n").arg(oneLine(text)));
        return MsgAnswer::Ok;
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override {
        return QString();
    }
    QStringList openFiles(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    bool openUrl(const QUrl&) override { return false; }

    bool refused() const { return m_refused; }

private:
    MsgAnswer ask(const QString& question) {
        if (m_yes)
            return MsgAnswer::Yes;
        if (!isTerminal(m_s.in) || !isTerminal(m_s.err)) {
            print(m_s.err, QStringLiteral("orvalis-convert: %1\norvalis-convert: no terminal to "
                                          "ask; answer with --yes to proceed.\n")
                               .arg(displayText(question)));
            m_refused = true;
            return MsgAnswer::No;
        }
        print(m_s.err, displayText(question) + QStringLiteral(" [y/N] "));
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

// Progress on the terminal: a bar that rewrites itself on a terminal, plain lines elsewhere.
class ConsoleView final : public BatchView {
public:
    ConsoleView(const ConsoleStreams& s, bool verifying)
        : m_s(s), m_bar(isTerminal(s.err)), m_verifying(verifying) {}

    void setMousePointer(int) override {}
    void setProgressValue(int) override {}
    void setProgressText(const QString&) override {}

    void fileStarting(int step, int steps, const QString& path) override {
        std::lock_guard lock(m_mutex);
        ++m_started;
        m_steps = steps;
        m_position.insert(path, step);
        if (m_bar)
            drawBar(GetFileNamePart(path));
        else
            print(m_s.err, QStringLiteral("[%1/%2] %3\n").arg(step).arg(steps).arg(path));
    }

    void fileDone(const FileOutcome& outcome) override {
        std::lock_guard lock(m_mutex);
        ++m_done;
        const QString& path = outcome.source;
        if (outcome.converted()) {
            ++m_converted;
            if (outcome.renamed)
                m_renamed.append({m_position.value(path), path, outcome.output});
            if (!outcome.losses.isEmpty())
                m_lossy.append({m_position.value(path), path, outcome.losses});
        } else {
            const QString reason = outcome.reason();
            m_failed.append({m_position.value(path), path, reason});
            print(m_s.err, QStringLiteral("%1failed: %2: %3\n")
                               .arg(m_bar ? QStringLiteral("\r\033[K") : QString(), path, reason));
        }
        if (m_bar)
            drawBar(QString());
    }

    int started() const { return m_started; }

    // The closing summary, failures in list order; the exit status. Skipped files are no failures.
    int finish(int skipped = 0) {
        if (m_bar && m_started)
            print(m_s.err, QStringLiteral("\r\033[K"));
        std::sort(m_failed.begin(), m_failed.end(),
                  [](const Failed& a, const Failed& b) { return a.position < b.position; });
        QString summary =
            QStringLiteral("Converted %1 of %2 file(s)").arg(m_converted).arg(m_steps);
        summary += m_failed.isEmpty() ? QStringLiteral(".\n")
                                      : QStringLiteral("; %1 failed:\n").arg(m_failed.size());
        for (const Failed& f : std::as_const(m_failed))
            summary += QStringLiteral("  %1: %2\n").arg(f.path, f.reason);
        std::sort(m_lossy.begin(), m_lossy.end(),
                  [](const Lossy& a, const Lossy& b) { return a.position < b.position; });
        if (!m_lossy.isEmpty())
            summary += QStringLiteral("%1 file(s) converted with losses:\n").arg(m_lossy.size());
        else if (m_verifying && m_converted)
            summary += QStringLiteral("Nothing was lost in the converted file(s).\n");
        for (const Lossy& l : std::as_const(m_lossy)) {
            summary += QStringLiteral("  %1:\n").arg(l.path);
            for (const QString& loss : l.losses)
                summary += QStringLiteral("    %1\n").arg(loss);
        }
        std::sort(m_renamed.begin(), m_renamed.end(),
                  [](const Failed& a, const Failed& b) { return a.position < b.position; });
        if (!m_renamed.isEmpty())
            summary += QStringLiteral("%1 result(s) renamed, as an earlier file of this run had "
                                      "the same name:\n")
                           .arg(m_renamed.size());
        for (const Failed& r : std::as_const(m_renamed))
            summary += QStringLiteral("  %1: written as %2\n").arg(r.path, r.reason);
        if (skipped > 0)
            summary += QStringLiteral("%1 file(s) skipped as up to date.\n").arg(skipped);
        print(m_s.out, summary);
        return m_failed.isEmpty() ? 0 : 1;
    }

private:
    struct Failed {
        int position;
        QString path;
        QString reason;
    };
    struct Lossy {
        int position;
        QString path;
        QStringList losses;
    };

    void drawBar(const QString& name) {
        constexpr int width = 24;
        const int filled = m_steps ? m_done * width / m_steps : 0;
        print(m_s.err,
              QStringLiteral("\r\033[K[%1%2] %3 of %4  %5")
                  .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
                  .arg(m_done)
                  .arg(m_steps)
                  .arg(name));
    }

    ConsoleStreams m_s;
    bool m_bar;
    bool m_verifying;
    std::mutex m_mutex;
    int m_started = 0;
    int m_done = 0;
    int m_steps = 0;
    int m_converted = 0;
    QHash<QString, int> m_position;
    QList<Failed> m_failed;
    QList<Failed> m_renamed; // `reason` holds the name written
    QList<Lossy> m_lossy;
};

// The run did not start, as another engine runs and nobody answered the question.
constexpr int kRefusedStatus = 3;

QString droppedTailNote(const QString& report, const QByteArray& tail) {
    QString shown = QString::fromUtf8(tail.left(80));
    if (tail.size() > 80)
        shown += QStringLiteral("...");
    return QStringLiteral("orvalis-convert: --report: the last line of %1 was unfinished (a run "
                          "stopped while writing it); it was removed so that every line is a "
                          "whole row: %2\n")
        .arg(report, oneLine(shown));
}

QString cannotRecordNote(const QString& output, int error) {
    return QStringLiteral("orvalis-convert: note: cannot record with %1 which file it was made "
                          "from (%2); --skip-up-to-date converts such files again\n")
        .arg(output, QString::fromLocal8Bit(std::strerror(error)));
}

QString absolute(const QString& path) {
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(path));
}

} // namespace

QString convertUsage() {
    return QStringLiteral(
        "Usage: orvalis-convert [--out DIR | --beside] [--ext EXT] [--yes] [--jobs N]\n"
        "                       [--shard I/N] [--report FILE] [--skip-up-to-date] [--verify]\n"
        "                       [--timeout SECONDS] [--memory-limit SIZE] PATH...\n"
        "Converts PowerPoint .pptx presentations to .ppt with LibreOffice Impress.\n"
        "\n"
        "Each PATH is a file, converted as it is, or a folder, from which every file with\n"
        "the extension is taken, in the folder and all folders below it.\n"
        "\n"
        "  -o, --out DIR   write the .ppt files into the folder DIR, made when missing\n"
        "      --beside    write each .ppt file beside its source (the default)\n"
        "      --ext EXT   the extension of the files taken from folders (default pptx; * for "
        "all)\n"
        "  -y, --yes       proceed when another conversion engine of yours is already running\n"
        "  -j, --jobs N    convert N files at a time, each with an engine of its own (default:\n"
        "                  one per processor this process may use, as far as the memory it may\n"
        "                  still take allows; ORVALIS_ENGINES sets it)\n"
        "      --shard I/N convert only part I (0 to N-1) of N parts of the files; a file's\n"
        "                  part follows from its path below the folder argument it was found in\n"
        "      --report FILE\n"
        "                  add one JSON line per file to FILE as the file ends, after the rows\n"
        "                  FILE holds (- for standard output; the summary then goes to\n"
        "                  standard error)\n"
        "      --skip-up-to-date\n"
        "                  leave out files whose .ppt was made from that very file as it is\n"
        "                  now; they are reported as skipped, which is no failure\n"
        "      --verify    open each result again and compare it with its source, slide by\n"
        "                  slide (text, notes, pictures, charts, fills); the summary lists what\n"
        "                  was lost. A result that cannot be opened again counts as failed.\n"
        "      --timeout SECONDS\n"
        "                  let the engine take this long to open a file, and again to save it\n"
        "                  (default 180 to open, 300 to save)\n"
        "      --memory-limit SIZE\n"
        "                  let the engine grow to SIZE while it opens or saves a file, e.g. 4G\n"
        "                  or 512M (default a quarter of the memory this process may use)\n"
        "  -h, --help      show this help\n"
        "  -V, --version   show the version\n"
        "\n"
        "Exit status: 0 every file converted (with losses or not), 1 a file failed or a\n"
        "report row could not be written, 2 bad arguments, 3 not started as another engine\n"
        "runs and the question was not answered yes, 128+N stopped by signal N (130 for\n"
        "SIGINT, 143 for SIGTERM, 129 for SIGHUP).\n");
}

std::optional<qint64> parseMemorySize(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d+)?)([KMGT]?)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    const int power = unit.isEmpty() ? 0 : int(QStringLiteral("KMGT").indexOf(unit)) + 1;
    const double bytes = match.captured(1).toDouble() * std::pow(1024.0, power);
    // At least a mebibyte, at most an exbibyte: anything else is a slip of the finger.
    if (bytes < 1024.0 * 1024.0 || bytes > 1e18)
        return std::nullopt;
    return static_cast<qint64>(bytes);
}

ConvertArguments parseConvertArguments(const QStringList& arguments) {
    ConvertArguments a;
    a.jobs = engineCount();
    auto fail = [&a](const QString& message) {
        a.action = ConvertArguments::Action::Error;
        a.error = message;
        return a;
    };
    bool out = false, beside = false, onlyPaths = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        auto value = [&](QString* target) {
            if (i + 1 >= arguments.size())
                return false;
            *target = arguments[++i];
            return true;
        };
        if (onlyPaths || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            a.paths.append(arg);
        } else if (arg == QLatin1String("--")) {
            onlyPaths = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            a.action = ConvertArguments::Action::Help;
            return a;
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-V")) {
            a.action = ConvertArguments::Action::Version;
            return a;
        } else if (arg == QLatin1String("--out") || arg == QLatin1String("-o")) {
            if (!value(&a.outDir) || a.outDir.isEmpty())
                return fail(QStringLiteral("--out needs a folder"));
            out = true;
        } else if (arg == QLatin1String("--beside")) {
            beside = true;
        } else if (arg == QLatin1String("--ext")) {
            if (!value(&a.extension) || a.extension.isEmpty())
                return fail(QStringLiteral("--ext needs an extension"));
        } else if (arg == QLatin1String("--yes") || arg == QLatin1String("-y")) {
            a.yes = true;
        } else if (arg == QLatin1String("--verify")) {
            a.verify = true;
        } else if (arg == QLatin1String("--jobs") || arg == QLatin1String("-j")) {
            QString n;
            bool ok = false;
            if (value(&n))
                a.jobs = n.toInt(&ok);
            if (!ok || a.jobs < 1 || a.jobs > 64)
                return fail(QStringLiteral("--jobs needs a number from 1 to 64"));
        } else if (arg == QLatin1String("--shard")) {
            QString text;
            const std::optional<Shard> shard = value(&text) ? parseShard(text) : std::nullopt;
            if (!shard)
                return fail(QStringLiteral("--shard needs INDEX/COUNT, INDEX from 0 to COUNT-1"));
            a.shardIndex = shard->index;
            a.shardCount = shard->count;
        } else if (arg == QLatin1String("--report")) {
            if (!value(&a.report) || a.report.isEmpty())
                return fail(QStringLiteral("--report needs a file (- for standard output)"));
        } else if (arg == QLatin1String("--skip-up-to-date")) {
            a.skipUpToDate = true;
        } else if (arg == QLatin1String("--timeout")) {
            QString n;
            bool ok = false;
            const int seconds = value(&n) ? n.toInt(&ok) : 0;
            if (!ok || seconds < 1 || seconds > 7 * 24 * 3600)
                return fail(QStringLiteral("--timeout needs a number of seconds from 1 to 604800"));
            a.limits.callTime = std::chrono::seconds(seconds);
        } else if (arg == QLatin1String("--memory-limit")) {
            QString size;
            if (value(&size))
                a.limits.memory = parseMemorySize(size);
            if (!a.limits.memory)
                return fail(QStringLiteral("--memory-limit needs a size such as 4G or 512M"));
        } else {
            return fail(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (out && beside)
        return fail(QStringLiteral("--out and --beside exclude each other"));
    if (a.paths.isEmpty())
        return fail(QStringLiteral("no files or folders given"));
    if (out) {
        // A missing folder is made when the run starts.
        if (QFileInfo::exists(a.outDir) && !IsFolder(a.outDir))
            return fail(QStringLiteral("--out: not a folder: %1").arg(a.outDir));
        a.outDir = absolute(a.outDir);
    }
    a.beside = !out;
    return a;
}

namespace {

// Files and folders that the folder intake could not take, one line per folder, the first few.
void tellPassedOver(FILE* err, const PassedOver& passedOver) {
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
                       .arg(p.folder, QLatin1String(why)));
        rest -= p.count;
    }
    if (places.size() > kShown)
        print(err, QStringLiteral("orvalis-convert: passed over %1 more item(s) in %2 more "
                                  "folder(s)\n")
                       .arg(rest)
                       .arg(places.size() - kShown));
}

} // namespace

int runConvertCommand(const QStringList& arguments, const LimitedAutomationFactory& makeAutomation,
                      const ConsoleStreams& streams) {
    const ConvertArguments args = parseConvertArguments(arguments);
    switch (args.action) {
    case ConvertArguments::Action::Help:
        print(streams.out, convertUsage());
        return 0;
    case ConvertArguments::Action::Version:
        print(streams.out,
              QStringLiteral("orvalis-convert %1\n").arg(QLatin1String(ORVALIS_VERSION)));
        return 0;
    case ConvertArguments::Action::Error:
        print(
            streams.err,
            QStringLiteral("orvalis-convert: %1\nTry 'orvalis-convert --help'.\n").arg(args.error));
        return 2;
    case ConvertArguments::Action::Convert:
        break;
    }

    // From here on a stop signal ends the run in order.
    StopSignals stop;
    const LimitedAutomationFactory makeStoppable = stop.stoppable(makeAutomation);
    if (!args.beside && !QDir().mkpath(args.outDir)) {
        print(
            streams.err,
            QStringLiteral("orvalis-convert: --out: cannot make the folder %1\n").arg(args.outDir));
        return 2;
    }
    std::unique_ptr<ConvertReport> report;
    if (!args.report.isEmpty()) {
        QString error;
        report = ConvertReport::open(args.report, streams.out, &error);
        if (!report) {
            print(streams.err, QStringLiteral("orvalis-convert: --report: %1\n").arg(error));
            return 2;
        }
        if (!report->droppedTail().isEmpty())
            print(streams.err, droppedTailNote(args.report, report->droppedTail()));
    }

    if (!networkIsolationWorks())
        print(streams.err,
              QStringLiteral("orvalis-convert: note: this system does not let the engine run "
                             "without network access; only LibreOffice's own blocking of links "
                             "protects this run\n"));
    // Only asks whether another engine of this user runs; the files convert on the workers.
    const std::unique_ptr<Automation> automation = makeStoppable(args.limits);
    ConsoleInteraction ui(streams, args.yes);
    std::unique_ptr<ConversionWorkers> workers;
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
    OutputNameClaims claims;
    const BatchPlan plan =
        planBatch(files, options, {args.shardIndex, args.shardCount}, args.skipUpToDate, claims);
    if (plan.toConvert.isEmpty() && plan.skipped.isEmpty()) {
        print(streams.err, QStringLiteral("orvalis-convert: no files to convert\n"));
        return 0;
    }
    for (const BatchPlan::Skipped& s : plan.skipped) {
        if (report)
            report->add(skippedRow(s.source, s.output));
    }

    // With the report on standard output, the summary goes to standard error.
    ConsoleStreams viewStreams = streams;
    if (args.report == QLatin1String("-"))
        viewStreams.out = streams.err;
    ConsoleView console(viewStreams, args.verify);
    std::optional<ReportingView> reporting;
    if (report)
        reporting.emplace(console, *report, plan.reconvertReasons);
    OriginRecordingView recording(reporting ? static_cast<BatchView&>(*reporting) : console,
                                  plan.origins, [&](const QString& output, int error) {
                                      print(streams.err, cannotRecordNote(output, error));
                                  });
    StoppingView view(recording, stop);
    const int fileCount = static_cast<int>(plan.toConvert.size() + plan.skipped.size());
    const auto stopped = [&] {
        print(streams.err,
              QStringLiteral("orvalis-convert: %1\n")
                  .arg(view.stopLine(fileCount, static_cast<int>(plan.skipped.size()))));
        return StopSignals::exitStatus(stop.signal());
    };
    if (stop.signal())
        return stopped();
    if (!plan.toConvert.isEmpty()) {
        if (!workers)
            startWorkers();
        FileList list;
        list.addMany(plan.toConvert);
        // With several engines, larger files first: no engine is left with a big one at the end
        // while the others have nothing to do. The summary keeps the list's order.
        BatchRun run(*automation, ui, nullptr, list, options, view, *workers, &claims,
                     args.jobs > 1 ? StartOrder::LargerFirst : StartOrder::List);
        run.startConverting();
        while (run.Converting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const bool unfinished = stop.signal() && view.ended() < static_cast<int>(plan.toConvert.size());
    if (ui.refused() && console.started() == 0 && !unfinished) {
        print(streams.err, QStringLiteral("orvalis-convert: stopped; nothing was converted\n"));
        return kRefusedStatus;
    }
    const int status = console.finish(static_cast<int>(plan.skipped.size()));
    if (unfinished)
        return stopped();
    if (report && !report->writeError().isEmpty()) {
        print(streams.err, QStringLiteral("orvalis-convert: %1\n").arg(report->writeError()));
        return 1;
    }
    return status;
}

} // namespace orv
