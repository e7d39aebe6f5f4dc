/*
 * Runs the command-line conversion: it parses the arguments, starts an automation component while
 * the given files and folders are gathered, then converts either one file at a time through
 * BatchRun or several at once on threads with components of their own. ConsoleInteraction answers
 * the dialogs the conversion raises. ConsoleView draws progress and writes the closing summary,
 * whose failures decide the exit status. Both lock a mutex of their own, since in parallel runs
 * every converting thread calls them.
 */
#include "convert/ConvertCommand.h"

#include "convert/Automation.h"
#include "convert/BatchRun.h"
#include "convert/EngineProcess.h"
#include "convert/OutputNames.h"
#include "convert/OutputOptions.h"
#include "convert/PowerPoint1.h"
#include "filelist/FileList.h"
#include "folders/AddAllInFolder.h"
#include "folders/PathHelpers.h"
#include "shell/ErrorReport.h"
#include "shell/Interaction.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numeric>
#include <unistd.h>

namespace orv {

namespace {

// The text is written in the local 8-bit encoding and flushed at once, so a bar or a prompt
// without a newline appears immediately.
void print(FILE* f, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fflush(f);
}

// A null stream counts as no terminal.
bool isTerminal(FILE* f) {
    return f && ::isatty(::fileno(f)) == 1;
}

// Newlines become spaces, so each message takes one line of output.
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
        // Several converting threads may call this at once in a parallel run; the lock keeps
        // prompts and lines whole and guards m_refused.
        std::lock_guard lock(m_mutex);
        // A yes/no box is the one question asked; every other box is answered Ok.
        if (buttons == MsgButtons::YesNo)
            return ask(text);
        // Only the part of an error box before its first CR LF is printed, on one line.
        if (caption == kErrorCaption) {
            // A file's own failures are listed by the progress display; others are shown here.
            if (!text.contains(doItByFileLocation()))
                print(m_s.err, QStringLiteral("orvalis-convert: %1\n")
                                   .arg(oneLine(text.section(QLatin1String("\r\n"), 0, 0))));
            return MsgAnswer::Ok;
        }
        // A plain "Done." message is not printed; any other becomes a line on stderr.
        if (text != QLatin1String("Done."))
            print(m_s.err, QStringLiteral("orvalis-convert: %1\n").arg(oneLine(text)));
        return MsgAnswer::Ok;
    }
    // The remaining dialogs are answered as if dismissed: no text, no files, no folder, and no
    // link opened.
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override {
        return QString();
    }
    QStringList openFiles(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    bool openUrl(const QUrl&) override { return false; }

    bool refused() const { return m_refused; }

private:
    MsgAnswer ask(const QString& question) {
        // With --yes the answer is yes and the question is never printed.
        if (m_yes)
            return MsgAnswer::Yes;
        // Both stdin and stderr must be terminals to ask; otherwise the question is printed with a
        // hint and refused.
        if (!isTerminal(m_s.in) || !isTerminal(m_s.err)) {
            print(m_s.err, QStringLiteral("orvalis-convert: %1\norvalis-convert: no terminal to "
                                          "ask; answer with --yes to proceed.\n")
                               .arg(displayText(question)));
            m_refused = true;
            return MsgAnswer::No;
        }
        print(m_s.err, displayText(question) + QStringLiteral(" [y/N] "));
        char line[64] = {};
        // Only the first character counts: a line starting with y or Y means yes, while an empty
        // line, end of input or anything else means no.
        const bool yes =
            std::fgets(line, sizeof line, m_s.in) && (line[0] == 'y' || line[0] == 'Y');
        // This keeps the last answer; runConvertCommand reads it to report a run that was stopped
        // before any file started.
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
    // The rewriting bar is used only when stderr is a terminal.
    explicit ConsoleView(const ConsoleStreams& s) : m_s(s), m_bar(isTerminal(s.err)) {}

    // The generic progress hooks are ignored; this view draws only from fileStarting and fileDone.
    void setMousePointer(int) override {}
    void setProgressValue(int) override {}
    void setProgressText(const QString&) override {}

    void fileStarting(int step, int steps, const QString& path) override {
        std::lock_guard lock(m_mutex);
        ++m_started;
        m_steps = steps;
        // Each file's list position is remembered so the summary can sort by list order, although
        // parallel runs start files largest first.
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
        } else {
            const QString reason = outcome.reason();
            m_failed.append({m_position.value(path), path, reason});
            // On a terminal the bar is erased first so the failure line does not run into it; the
            // bar is drawn again below.
            print(m_s.err, QStringLiteral("%1failed: %2: %3\n")
                               .arg(m_bar ? QStringLiteral("\r\033[K") : QString(), path, reason));
        }
        if (m_bar)
            drawBar(QString());
    }

    int started() const { return m_started; }

    // The closing summary, failures in list order; the exit status.
    int finish() {
        // This clears the bar's line, which was left without a newline.
        if (m_bar && m_started)
            print(m_s.err, QStringLiteral("\r\033[K"));
        std::sort(m_failed.begin(), m_failed.end(),
                  [](const Failed& a, const Failed& b) { return a.position < b.position; });
        // For example, five files with one failure give "Converted 4 of 5 file(s); 1 failed:"
        // followed by that file's line, and exit status 1. m_steps is the total from the last
        // fileStarting, so a run that started nothing reads 0 of 0.
        QString summary =
            QStringLiteral("Converted %1 of %2 file(s)").arg(m_converted).arg(m_steps);
        summary += m_failed.isEmpty() ? QStringLiteral(".\n")
                                      : QStringLiteral("; %1 failed:\n").arg(m_failed.size());
        for (const Failed& f : std::as_const(m_failed))
            summary += QStringLiteral("  %1: %2\n").arg(f.path, f.reason);
        std::sort(m_renamed.begin(), m_renamed.end(),
                  [](const Failed& a, const Failed& b) { return a.position < b.position; });
        if (!m_renamed.isEmpty())
            summary += QStringLiteral("%1 result(s) renamed, as an earlier file of this run had "
                                      "the same name:\n")
                           .arg(m_renamed.size());
        for (const Failed& r : std::as_const(m_renamed))
            summary += QStringLiteral("  %1: written as %2\n").arg(r.path, r.reason);
        // The summary goes to stdout, while progress and failures went to stderr.
        print(m_s.out, summary);
        return m_failed.isEmpty() ? 0 : 1;
    }

private:
    struct Failed {
        int position;
        QString path;
        QString reason;
    };

    void drawBar(const QString& name) {
        constexpr int width = 24;
        // For example, 3 of 8 done gives 3 * 24 / 8 = 9 '#' and 15 '.'; with no steps yet the bar
        // is empty.
        const int filled = m_steps ? m_done * width / m_steps : 0;
        // The carriage return and the erase sequence rewrite the same line each time.
        print(m_s.err,
              QStringLiteral("\r\033[K[%1%2] %3 of %4  %5")
                  .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
                  .arg(m_done)
                  .arg(m_steps)
                  .arg(name));
    }

    ConsoleStreams m_s;
    bool m_bar;
    std::mutex m_mutex;
    int m_started = 0;
    int m_done = 0;
    int m_steps = 0;
    int m_converted = 0;
    QHash<QString, int> m_position;
    QList<Failed> m_failed;
    QList<Failed> m_renamed; // `reason` holds the name written
};

// --jobs: the files are shared out among `jobs` threads as they become free; each converts with
// an automation component (and so an engine) of its own.
void convertInParallel(const QStringList& files, int jobs, const AutomationFactory& makeAutomation,
                       const EngineLimits& limits, Interaction& ui, const OutputOptions& options,
                       BatchView& view) {
    const int n = static_cast<int>(files.size());
    // Larger files first, so that no engine is left with a big one at the end while the others
    // have nothing to do; the summary keeps the list's order.
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    QList<qint64> sizes(n);
    for (int i = 0; i < n; ++i)
        sizes[i] = QFileInfo(files[i]).size();
    // stable_sort keeps list order among files of equal size.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sizes[a] > sizes[b]; });
    // The claims are shared by every thread, so they cover the whole run whichever thread converts
    // a file.
    OutputNameClaims claims;
    // Each thread takes the next index with next++, so every position in order goes to exactly one
    // thread; a thread ends once the index reaches n.
    std::atomic<int> next{0};
    std::vector<std::unique_ptr<QThread>> workers;
    // There are no more threads than files, so with no files none start.
    for (int j = 0; j < std::min(jobs, n); ++j) {
        // The lambda captures the locals by reference; the waits at the end keep them alive until
        // every thread has ended.
        workers.emplace_back(QThread::create([&] {
            // Each thread makes and prepares its own component, on that thread.
            const std::unique_ptr<Automation> automation = makeAutomation(limits);
            automation->prepare();
            for (int k = next++; k < n; k = next++) {
                const int i = order[k];
                // The step shown is the file's list position, i + 1, not the order in which it
                // started.
                view.fileStarting(i + 1, n, files[i]);
                view.fileDone(DoItByFile(*automation, ui, nullptr, options, files[i], &claims));
            }
        }));
        workers.back()->start();
    }
    for (const auto& w : workers)
        w->wait();
}

// Paths are resolved against the current directory and use the platform's separators.
QString absolute(const QString& path) {
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(path));
}

} // namespace

QString convertUsage() {
    return QStringLiteral(
        "Usage: orvalis-convert [--out DIR | --beside] [--ext EXT] [--yes] [--jobs N]\n"
        "                       [--timeout SECONDS] [--memory-limit SIZE] PATH...\n"
        "Converts PowerPoint .pptx presentations to .ppt with LibreOffice Impress.\n"
        "\n"
        "Each PATH is a file, converted as it is, or a folder, from which every file with\n"
        "the extension is taken, in the folder and all folders below it.\n"
        "\n"
        "  --out DIR   write the .ppt files into the folder DIR\n"
        "  --beside    write each .ppt file beside its source (the default)\n"
        "  --ext EXT   the extension of the files taken from folders (default pptx; * for all)\n"
        "  --yes       proceed when another conversion engine of yours is already running\n"
        "  --jobs N    convert N files at a time, each with an engine of its own (default 1)\n"
        "  --timeout SECONDS\n"
        "              let the engine take this long to open a file, and again to save it\n"
        "              (default 180 to open, 300 to save)\n"
        "  --memory-limit SIZE\n"
        "              let the engine grow to SIZE while it opens or saves a file, e.g. 4G\n"
        "              or 512M (default a quarter of this machine's memory)\n"
        "  --help      show this help\n"
        "  --version   show the version\n"
        "\n"
        "Exit status: 0 every file converted, 1 a file failed or the run was stopped,\n"
        "2 bad arguments.\n");
}

// For example, " 1.5g" is trimmed, matched case-insensitively and gives 1.5 * 1024^3 = 1610612736
// bytes; "512" with no unit is 512 bytes and is refused as below a mebibyte.
std::optional<qint64> parseMemorySize(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d+)?)([KMGT]?)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    // K gives power 1, M 2, G 3 and T 4; no unit gives 0.
    const int power = unit.isEmpty() ? 0 : int(QStringLiteral("KMGT").indexOf(unit)) + 1;
    const double bytes = match.captured(1).toDouble() * std::pow(1024.0, power);
    // At least a mebibyte, at most an exbibyte: anything else is a slip of the finger.
    if (bytes < 1024.0 * 1024.0 || bytes > 1e18)
        return std::nullopt;
    return static_cast<qint64>(bytes);
}

ConvertArguments parseConvertArguments(const QStringList& arguments) {
    ConvertArguments a;
    // This marks the result as an error with the message and returns it, which ends the parse.
    auto fail = [&a](const QString& message) {
        a.action = ConvertArguments::Action::Error;
        a.error = message;
        return a;
    };
    bool out = false, beside = false, onlyPaths = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Takes the argument after the option and moves i past it; returns false when the option
        // is the last argument.
        auto value = [&](QString* target) {
            if (i + 1 >= arguments.size())
                return false;
            *target = arguments[++i];
            return true;
        };
        // After --, every argument is a path, and so is a lone - or any argument not starting with
        // -.
        if (onlyPaths || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            a.paths.append(arg);
        } else if (arg == QLatin1String("--")) {
            onlyPaths = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // --help and --version return at once, so arguments after them are not checked, while
            // an error before them is reported instead.
            a.action = ConvertArguments::Action::Help;
            return a;
        } else if (arg == QLatin1String("--version")) {
            a.action = ConvertArguments::Action::Version;
            return a;
        } else if (arg == QLatin1String("--out")) {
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
        } else if (arg == QLatin1String("--jobs") || arg == QLatin1String("-j")) {
            QString n;
            bool ok = false;
            // A missing value leaves ok false, so it fails like a bad number.
            if (value(&n))
                a.jobs = n.toInt(&ok);
            if (!ok || a.jobs < 1 || a.jobs > 64)
                return fail(QStringLiteral("--jobs needs a number from 1 to 64"));
        } else if (arg == QLatin1String("--timeout")) {
            QString n;
            bool ok = false;
            const int seconds = value(&n) ? n.toInt(&ok) : 0;
            // 7 * 24 * 3600 = 604800 seconds, which is one week.
            if (!ok || seconds < 1 || seconds > 7 * 24 * 3600)
                return fail(QStringLiteral("--timeout needs a number of seconds from 1 to 604800"));
            a.limits.callTime = std::chrono::seconds(seconds);
        } else if (arg == QLatin1String("--memory-limit")) {
            QString size;
            if (value(&size))
                a.limits.memory = parseMemorySize(size);
            // parseMemorySize gives nothing for a malformed size, which fails here.
            if (!a.limits.memory)
                return fail(QStringLiteral("--memory-limit needs a size such as 4G or 512M"));
        } else {
            return fail(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    // This is checked only after the loop, so --out and --beside conflict in either order.
    if (out && beside)
        return fail(QStringLiteral("--out and --beside exclude each other"));
    if (a.paths.isEmpty())
        return fail(QStringLiteral("no files or folders given"));
    if (out) {
        // The folder must already exist; it is then stored as absolute, against the current
        // directory at parse time.
        if (!IsFolder(a.outDir))
            return fail(QStringLiteral("--out: folder does not exist: %1").arg(a.outDir));
        a.outDir = absolute(a.outDir);
    }
    // Without --out, files are written beside their sources.
    a.beside = !out;
    return a;
}

int runConvertCommand(const QStringList& arguments, const AutomationFactory& makeAutomation,
                      const ConsoleStreams& streams) {
    const ConvertArguments args = parseConvertArguments(arguments);
    // The exit status is 0 for help and version and 2 for bad arguments.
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

    // This is only a note; the run goes on without network isolation.
    if (!networkIsolationWorks())
        print(streams.err,
              QStringLiteral("orvalis-convert: note: this system does not let the engine run "
                             "without network access; only LibreOffice's own blocking of links "
                             "protects this run\n"));
    // The engine starts while the files are gathered.
    const std::unique_ptr<Automation> automation = makeAutomation(args.limits);
    // In parallel runs this component serves only WarnIfPowerPointOpen, and each thread starts its
    // own.
    if (args.jobs == 1)
        automation->prepare();
    ConsoleInteraction ui(streams, args.yes);
    FileList list;
    // Each path is made absolute; a folder contributes the files GatherFolderFiles finds with the
    // extension, and anything else is added as a file.
    for (const QString& path : args.paths) {
        const QString p = absolute(path);
        if (IsFolder(p))
            list.addMany(GatherFolderFiles(p, args.extension, ui, nullptr, nullptr));
        else
            list.add(p);
    }
    // Having nothing to convert is not an error, so the exit status is 0.
    if (list.count() == 0) {
        print(streams.err, QStringLiteral("orvalis-convert: no files to convert\n"));
        return 0;
    }

    const FixedOutputOptions options(!args.beside, args.beside, args.outDir);
    ConsoleView view(streams);
    if (args.jobs == 1) {
        // Files go one at a time through BatchRun, using the component prepared above.
        BatchRun run(*automation, ui, nullptr, list, options, view);
        run.PushButton7_Click();
    } else if (!WarnIfPowerPointOpen(*automation, ui, nullptr)) {
        convertInParallel(list.entries(), args.jobs, makeAutomation, args.limits, ui, options,
                          view);
    }
    // A question refused before any file started ends with status 1 and no summary.
    if (ui.refused() && view.started() == 0) {
        print(streams.err, QStringLiteral("orvalis-convert: stopped; nothing was converted\n"));
        return 1;
    }
    // Otherwise the summary gives the status: 0 if no file failed, 1 if any did.
    return view.finish();
}

} // namespace orv
