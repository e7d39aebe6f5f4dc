// orvalis-convert: its arguments, and whole runs of the installed-alike program through the
// real engine.
#include "cli/ConvertCommand.h"
#include "convert/EngineCount.h"
#include "engine/Engine.h"
#include "engine/EngineAutomation.h"
#include "engine/EngineOptions.h"
#include "engine/EnginePool.h"
#include "mkdeck/DeckBuilder.h"
#include "support/EngineFixtures.h"
#include "support/OleFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

// Registers the Action enum with Qt's meta-type system; the data-driven tests below need this to
// declare an Action column with QTest::addColumn and read it back with QFETCH.
Q_DECLARE_METATYPE(orv::ConvertArguments::Action)

namespace {

// One finished run of the program. exitCode stays -1 when the run did not finish within the wait
// in run(), and is -2 when the process crashed rather than exiting. Both streams are decoded as
// local 8-bit text, so they compare directly with the QString paths the tests build.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestConvertCommand : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_runtime; // the per-user record the program looks in
    // Filled once in initTestCase; the tests copy its deck, corruptZip, passwordDeck and emptyFile
    // into their own folders and never touch the fixtures themselves.
    DeckFixtures m_fix;
    QString m_lossyDeck; // converts with known losses

    // Starts the program named by ORVALIS_PROGRAM_DIR and collects its exit status and both output
    // streams. A relative path argument is taken from workingFolder when it is given. The wait is
    // capped at 300000 ms, which is five minutes. On a timeout the function returns early with the
    // default Run, and the QProcess destructor then kills the child.
    Run run(const QStringList& arguments, const QString& workingFolder = QString()) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program looks for its per-user record under this variable, so each run sees the
        // record kept in m_runtime rather than the real user's.
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        p.setProcessEnvironment(env);
        if (!workingFolder.isEmpty())
            p.setWorkingDirectory(workingFolder);
        // With standard input on the null device, any read by the program hits end of file at
        // once; a question it asks cannot be answered by typing.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/orvalis-convert"_s, arguments);
        Run r;
        if (!p.waitForFinished(300000))
            return r;
        // A crash counts as -2 so that it can never be mistaken for one of the program's own exit
        // statuses 0 to 3.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

private slots:
    // Starts one engine from a pool only to build the fixture decks. The pool and engine are
    // locals and are released when this function returns.
    void initTestCase() {
        m_runtime = makePrivateFolder(m_dir, u"runtime"_s);
        EnginePool pool(testEngineOptions());
        const std::shared_ptr<Engine> engine = pool.start();
        m_fix = makeDeckFixtures(*engine, makeFolder(m_dir, u"fixtures"_s));
        // The lossy deck is built from lossyFillsDeckDescription.
        // verifyListsLossesAfterTheFailures expects exactly two losses from it, on slides 1 and 2.
        m_lossyDeck = makeFolder(m_dir, u"fixtures"_s) + u"/fills.pptx"_s;
        mkdeck::buildDeck(*engine, lossyFillsDeckDescription(), m_lossyDeck);
    }

    // Expects no engine processes left under this test's own pid once every test has run,
    // including the engine that anotherRunningEngineIsAskedAbout starts itself.
    void cleanupTestCase() {
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    // Each row gives the arguments, the Action the parser must pick and its error text. The error
    // is empty for every action other than Error. A missing --out folder still yields Convert,
    // since the run makes the folder; only an existing non-folder is rejected at parse time.
    void arguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<ConvertArguments::Action>("action");
        QTest::addColumn<QString>("error");
        using A = ConvertArguments::Action;
        QTest::newRow("help") << QStringList{u"--help"_s} << A::Help << QString();
        // --version wins even when it follows a path.
        QTest::newRow("version") << QStringList{u"a.pptx"_s, u"--version"_s} << A::Version
                                 << QString();
        QTest::newRow("no paths") << QStringList{u"--beside"_s} << A::Error
                                  << u"no files or folders given"_s;
        QTest::newRow("unknown option")
            << QStringList{u"--fast"_s, u"a.pptx"_s} << A::Error << u"unknown option --fast"_s;
        QTest::newRow("out and beside")
            << QStringList{u"--out"_s, u"/tmp"_s, u"--beside"_s, u"a.pptx"_s} << A::Error
            << u"--out and --beside exclude each other"_s;
        QTest::newRow("out without folder")
            << QStringList{u"a.pptx"_s, u"--out"_s} << A::Error << u"--out needs a folder"_s;
        // A missing folder is made by the run; a file in its place stays an error.
        QTest::newRow("out folder missing")
            << QStringList{u"--out"_s, u"/nowhere/at/all"_s, u"a.pptx"_s} << A::Convert
            << QString();
        // The test binary's own path is a file that surely exists and is not a folder.
        const QString file = QCoreApplication::applicationFilePath();
        QTest::newRow("out is a file") << QStringList{u"--out"_s, file, u"a.pptx"_s} << A::Error
                                       << u"--out: not a folder: "_s + file;
        // Zero falls below the 1 to 64 range for --jobs; the short-form row further down checks
        // 65, just above it.
        QTest::newRow("bad jobs") << QStringList{u"--jobs"_s, u"0"_s, u"a.pptx"_s} << A::Error
                                  << u"--jobs needs a number from 1 to 64"_s;
        QTest::newRow("short help") << QStringList{u"a.pptx"_s, u"-h"_s} << A::Help << QString();
        QTest::newRow("short version") << QStringList{u"-V"_s} << A::Version << QString();
        QTest::newRow("short out without folder")
            << QStringList{u"a.pptx"_s, u"-o"_s} << A::Error << u"--out needs a folder"_s;
        QTest::newRow("short out folder missing")
            << QStringList{u"-o"_s, u"/nowhere/at/all"_s, u"a.pptx"_s} << A::Convert << QString();
        QTest::newRow("short out and beside")
            << QStringList{u"-o"_s, u"/tmp"_s, u"--beside"_s, u"a.pptx"_s} << A::Error
            << u"--out and --beside exclude each other"_s;
        QTest::newRow("short jobs bad") << QStringList{u"-j"_s, u"65"_s, u"a.pptx"_s} << A::Error
                                        << u"--jobs needs a number from 1 to 64"_s;
        QTest::newRow("short options bundled")
            << QStringList{u"-yV"_s, u"a.pptx"_s} << A::Version << QString();
        // 604800 seconds is seven days, the longest --timeout the parser takes.
        QTest::newRow("timeout not a number")
            << QStringList{u"--timeout"_s, u"soon"_s, u"a.pptx"_s} << A::Error
            << u"--timeout needs a number of seconds from 1 to 604800"_s;
        QTest::newRow("timeout zero")
            << QStringList{u"--timeout"_s, u"0"_s, u"a.pptx"_s} << A::Error
            << u"--timeout needs a number of seconds from 1 to 604800"_s;
        QTest::newRow("memory limit without size")
            << QStringList{u"a.pptx"_s, u"--memory-limit"_s} << A::Error
            << u"--memory-limit needs a size such as 4G or 512M"_s;
        QTest::newRow("memory limit unknown unit")
            << QStringList{u"--memory-limit"_s, u"4X"_s, u"a.pptx"_s} << A::Error
            << u"--memory-limit needs a size such as 4G or 512M"_s;
        // After "--" even a name beginning with "--" is taken as a path, so the parse ends in
        // Convert.
        QTest::newRow("a path that looks like an option")
            << QStringList{u"--"_s, u"--odd.pptx"_s} << A::Convert << QString();
    }
    // Checks only the chosen action and the error text; the other fields are covered by gnuForms,
    // defaults and limits.
    void arguments() {
        QFETCH(QStringList, args);
        QFETCH(ConvertArguments::Action, action);
        QFETCH(QString, error);
        const ConvertArguments a = parseConvertArguments(args);
        QCOMPARE(a.action, action);
        QCOMPARE(a.error, error);
    }

    // Every option in each form GNU tools take it, and the options read; "--" and "-" are paths.
    void gnuForms_data() {
        // The read column is a canonical rendering built by gnuForms. It lists only the fields
        // that differ from their defaults, in a fixed order, with the paths last, whatever order
        // the options came in. For an error it is "error: " and the message; help and version
        // render as one word.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("read");
        // Arguments are split on single spaces, so no value here may contain a space and no two
        // spaces may meet, since that would leave an empty argument.
        const auto row = [](const char* name, const QString& args, const QString& read) {
            QTest::newRow(name) << args.split(u' ') << read;
        };
        row("long with =", u"--out=/no/out --jobs=17 a.pptx"_s, u"out=/no/out jobs=17 a.pptx"_s);
        row("long apart", u"--out /no/out --jobs 17 a.pptx"_s, u"out=/no/out jobs=17 a.pptx"_s);
        row("short apart", u"-o /no/out -j 17 a.pptx"_s, u"out=/no/out jobs=17 a.pptx"_s);
        row("short joined", u"-o/no/out -j17 a.pptx"_s, u"out=/no/out jobs=17 a.pptx"_s);
        // In a bundle the first option that takes a value swallows the rest of the word: in
        // "-yj17", y is a flag and j takes "17".
        row("bundled, value joined", u"-yj17 a.pptx"_s, u"yes jobs=17 a.pptx"_s);
        row("bundled, value apart", u"-yj 17 a.pptx"_s, u"yes jobs=17 a.pptx"_s);
        // Shows that the rendering order is fixed: "-yqo/no/out" reads out first, then yes and
        // quiet.
        row("bundled with quiet and out", u"-yqo/no/out a.pptx"_s,
            u"out=/no/out yes quiet a.pptx"_s);
        // Options are still read after paths, in the manner of GNU getopt permutation.
        row("options after paths", u"a.pptx -y b.pptx --jobs=17"_s, u"yes jobs=17 a.pptx b.pptx"_s);
        row("-- ends the options", u"-y -- -v --out=x"_s, u"yes -v --out=x"_s);
        row("- is a path", u"- -y"_s, u"yes -"_s);
        row("beside", u"--beside a.pptx"_s, u"a.pptx"_s);
        row("ext", u"--ext odp a.odp"_s, u"ext=odp a.odp"_s);
        row("ext with a dot", u"--ext=.odp a.odp"_s, u"ext=odp a.odp"_s);
        row("ext all", u"--ext=* f"_s, u"ext=* f"_s);
        row("shard", u"--shard=1/4 f"_s, u"shard=1/4 f"_s);
        // simplified() folds the doubled space into one before splitting, so the arguments become
        // "--report=-" and "f" with no empty argument between them.
        row("report", u"--report=-  f"_s.simplified(), u"report=- f"_s);
        row("skip and verify", u"--skip-up-to-date --verify f"_s, u"skip-up-to-date verify f"_s);
        row("timeout", u"--timeout=900 f"_s, u"timeout=900 f"_s);
        // 4G is taken in binary units: 4 × 2^30 = 4294967296 bytes.
        row("memory limit", u"--memory-limit=4G f"_s, u"memory=4294967296 f"_s);
        row("quiet", u"--quiet f"_s, u"quiet f"_s);
        row("verbose", u"-v f"_s, u"verbose f"_s);
        row("the later of -q and -v counts", u"-q f --verbose"_s, u"verbose f"_s);
        row("the later of -v and -q counts", u"-vq f"_s, u"quiet f"_s);
        // Help overrides everything else, including the path f, so the read is just "help".
        row("help among others", u"-yh f"_s, u"help"_s);
        row("version", u"--version"_s, u"version"_s);
        row("unknown long", u"--fast=1 f"_s, u"error: unknown option --fast"_s);
        row("unknown short in a bundle", u"-yx f"_s, u"error: unknown option -x"_s);
        // "o" ends the bundle and no argument follows it, so --out has no folder.
        row("value missing in a bundle", u"f -yo"_s, u"error: --out needs a folder"_s);
        row("value missing at the end", u"f --jobs"_s,
            u"error: --jobs needs a number from 1 to 64"_s);
        row("value given to a flag", u"--yes=1 f"_s, u"error: --yes takes no value"_s);
        row("empty value with =", u"--out= f"_s, u"error: --out needs a folder"_s);
        row("only a dot for ext", u"--ext=. f"_s, u"error: --ext needs an extension"_s);
        row("bad value joined", u"-j0 f"_s, u"error: --jobs needs a number from 1 to 64"_s);
        // The index must be below the count; 4/4 fails and 3/4 would be the last allowed shard.
        row("bad shard", u"--shard=4/4 f"_s,
            u"error: --shard needs INDEX/COUNT, INDEX from 0 to COUNT-1"_s);
        row("out and beside", u"-o/no/out --beside f"_s,
            u"error: --out and --beside exclude each other"_s);
        row("no paths", u"-qy"_s, u"error: no files or folders given"_s);
    }
    // Renders the parsed arguments into the canonical form the data rows give, then compares the
    // two strings. The switch has no default branch, so an Action missing from it would leave
    // parts empty.
    void gnuForms() {
        QFETCH(QStringList, args);
        QFETCH(QString, read);
        const ConvertArguments a = parseConvertArguments(args);
        QStringList parts;
        switch (a.action) {
        case ConvertArguments::Action::Error:
            parts << u"error: "_s + a.error;
            break;
        case ConvertArguments::Action::Help:
            parts << u"help"_s;
            break;
        case ConvertArguments::Action::Version:
            parts << u"version"_s;
            break;
        case ConvertArguments::Action::Convert:
            // The output folder is shown only when --beside is off, since beside is the default
            // when no folder is given.
            if (!a.beside)
                parts << u"out="_s + a.outDir;
            if (a.extension != u"pptx"_s)
                parts << u"ext="_s + a.extension;
            if (a.yes)
                parts << u"yes"_s;
            // jobs is shown only when it differs from engineCount(), the default the defaults test
            // confirms.
            if (a.jobs != engineCount())
                parts << u"jobs=%1"_s.arg(a.jobs);
            if (a.shardCount != 1)
                parts << u"shard=%1/%2"_s.arg(a.shardIndex).arg(a.shardCount);
            if (!a.report.isEmpty())
                parts << u"report="_s + a.report;
            if (a.skipUpToDate)
                parts << u"skip-up-to-date"_s;
            if (a.verify)
                parts << u"verify"_s;
            // callTime is optional and is set only by --timeout. It is shown in whole seconds,
            // which is exact for the values here: 900 s becomes "timeout=900".
            if (a.limits.callTime)
                parts << u"timeout=%1"_s.arg(
                    std::chrono::duration_cast<std::chrono::seconds>(*a.limits.callTime).count());
            // The memory limit is shown in bytes, after the parser has turned suffixes such as G
            // into numbers.
            if (a.limits.memory)
                parts << u"memory=%1"_s.arg(*a.limits.memory);
            // Quiet and verbose are checked separately, and at most one can be set; the later-of
            // rows check that the last of -q and -v wins.
            if (a.verbosity == ConvertArguments::Verbosity::Quiet)
                parts << u"quiet"_s;
            if (a.verbosity == ConvertArguments::Verbosity::Verbose)
                parts << u"verbose"_s;
            parts += a.paths;
        }
        QCOMPARE(parts.join(u' '), read);
    }

    // The program itself: exit status 2, one line saying why and where to look, nothing else.
    void badArgumentsSayWhyInOneLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("why");
        QTest::newRow("unknown") << QStringList{u"--fast"_s, u"a.pptx"_s}
                                 << u"unknown option --fast"_s;
        QTest::newRow("bundled, value missing")
            << QStringList{u"a.pptx"_s, u"-yj"_s} << u"--jobs needs a number from 1 to 64"_s;
        QTest::newRow("flag with a value")
            << QStringList{u"--verify=yes"_s, u"a.pptx"_s} << u"--verify takes no value"_s;
        // The escape byte in the bad option comes back as the text "\033", so the error line
        // cannot drive the terminal.
        QTest::newRow("control characters in the option")
            << QStringList{u"--\x1b[2J"_s, u"a.pptx"_s} << u"unknown option --\\033[2J"_s;
    }
    void badArgumentsSayWhyInOneLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, why);
        const Run r = run(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, u"orvalis-convert: "_s + why + u"\nTry 'orvalis-convert --help'.\n"_s);
    }

    // Checks the first three lines of --version, then that -h prints a usage line, an examples
    // section, a line for bug reports, and no line of 80 or more UTF-16 units.
    void versionAndHelpInTheGnuForm() {
        const Run version = run({u"--version"_s});
        QCOMPARE(version.exitCode, 0);
        const QStringList lines = version.out.split(u'\n');
        // The version macro is joined to the adjacent literals at compile time; the empty ""_s
        // carries the suffix for the whole joined string.
        QCOMPARE(lines.value(0), u"orvalis-convert (Orvalis) " ORVALIS_VERSION ""_s);
        QVERIFY(lines.value(1).startsWith(u"Copyright (C) "_s));
        QVERIFY(lines.value(2).startsWith(u"License MIT"_s));
        const Run help = run({u"-h"_s});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith(u"Usage: orvalis-convert [OPTION]... PATH...\n"_s));
        QVERIFY(help.out.contains(u"\nExamples:\n  orvalis-convert "_s));
        QVERIFY(help.out.contains(u"\nReport bugs to: support@velmora.example\n"_s));
        for (const QString& line : help.out.split(u'\n'))
            QVERIFY2(line.size() < 80, qPrintable(line));
    }

    // With only a path given, the parser puts results beside the source, keeps the pptx extension,
    // uses engineCount() jobs and leaves --yes and --verify off.
    void defaults() {
        const ConvertArguments a = parseConvertArguments({u"deck.pptx"_s});
        QVERIFY(a.beside);
        QCOMPARE(a.extension, u"pptx"_s);
        QCOMPARE(a.jobs, engineCount());
        QVERIFY(!a.yes);
        QVERIFY(!a.verify);
    }

    // The --out folder is made here first, so the parse can accept it. The test expects outDir to
    // come back as that folder's absolute path and the extension to be given without a dot.
    void shortOptionsSetWhatTheLongOnesSet() {
        const QString out = makeFolder(m_dir, u"short/out"_s);
        const ConvertArguments a = parseConvertArguments(
            {u"-o"_s, out, u"-j"_s, u"3"_s, u"-y"_s, u"--ext"_s, u"odp"_s, u"deck.pptx"_s});
        QCOMPARE(a.action, ConvertArguments::Action::Convert);
        QCOMPARE(a.outDir, QDir(out).absolutePath());
        QVERIFY(!a.beside);
        QCOMPARE(a.jobs, 3);
        QVERIFY(a.yes);
        QCOMPARE(a.extension, u"odp"_s);
        QCOMPARE(a.paths, QStringList{u"deck.pptx"_s});
    }

    // Each row gives extra arguments, the open limit in seconds and the per-call memory limit the
    // options must end with. Rows without --timeout expect the default open limit, and rows
    // without --memory-limit the default memory limit. Sizes are binary: 1.5G = 1.5 × 1024 MiB =
    // 1536 MiB, and the bare number 1073741824 is taken as bytes, which is 1024 MiB.
    void limits_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<qint64>("openSeconds");
        QTest::addColumn<qint64>("memory");
        const EngineOptions defaults = EngineOptions::defaults();
        const qint64 open =
            std::chrono::duration_cast<std::chrono::seconds>(defaults.openLimit).count();
        constexpr qint64 mib = qint64(1) << 20;
        QTest::newRow("defaults") << QStringList{} << open << defaults.callMemoryLimit;
        QTest::newRow("timeout") << QStringList{u"--timeout"_s, u"900"_s} << qint64(900)
                                 << defaults.callMemoryLimit;
        QTest::newRow("gibibytes")
            << QStringList{u"--memory-limit"_s, u"4G"_s} << open << 4096 * mib;
        QTest::newRow("mebibytes, lower case")
            << QStringList{u"--memory-limit"_s, u"512m"_s} << open << 512 * mib;
        QTest::newRow("fraction") << QStringList{u"--memory-limit"_s, u"1.5G"_s} << open
                                  << 1536 * mib;
        QTest::newRow("bytes") << QStringList{u"--memory-limit"_s, u"1073741824"_s} << open
                               << 1024 * mib;
    }
    // A path is appended so that the parse reaches Convert; args is a local copy from QFETCH, so
    // the data row itself is unchanged. applyTo then writes the parsed limits over a fresh set of
    // defaults.
    void limits() {
        QFETCH(QStringList, args);
        QFETCH(qint64, openSeconds);
        QFETCH(qint64, memory);
        const ConvertArguments a = parseConvertArguments(args << u"a.pptx"_s);
        QCOMPARE(a.action, ConvertArguments::Action::Convert);
        EngineOptions options = EngineOptions::defaults();
        a.limits.applyTo(options);
        QCOMPARE(options.openLimit, std::chrono::milliseconds(openSeconds * 1000));
        // --timeout sets the save limit to the same value as the open limit; without it the save
        // limit stays at its default.
        QCOMPARE(options.saveLimit, args.contains(u"--timeout"_s)
                                        ? options.openLimit
                                        : EngineOptions::defaults().saveLimit);
        QCOMPARE(options.callMemoryLimit, memory);
    }

    // Both failures are found before any conversion starts, so stdout stays empty. The first
    // passes an existing deck as the --out folder. The second asks for a folder below that file,
    // which can never be made.
    void badArgumentsExitTwo() {
        const Run r = run({u"--out"_s, m_fix.deck, m_fix.deck});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains(u"not a folder"_s));
        QVERIFY(r.out.isEmpty());
        // A folder that cannot be made (a file stands in its way) stops the run the same way.
        const Run blocked = run({u"--out"_s, m_fix.deck + u"/below"_s, m_fix.deck});
        QCOMPARE(blocked.exitCode, 2);
        QVERIFY2(blocked.err.contains(u"cannot make the folder"_s), qPrintable(blocked.err));
        QVERIFY(blocked.out.isEmpty());
        const Run help = run({u"--help"_s});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith(u"Usage: orvalis-convert"_s));
        QVERIFY(help.out.contains(u"  --verify    open each result again"_s));
    }

    // Two inputs, a single file and a folder, are given relative to `in`. The folder is searched
    // below its top level, and every result lands directly in the one output folder: tree/a.pptx
    // and tree/deeper/B.PPTX become a.ppt and B.ppt. The upper-case extension is accepted. The
    // lock file and the text file are not counted, which is why the total is 3.
    void filesAndAFolderIntoOneFolder() {
        const QString in = makeFolder(m_dir, u"mixed/in"_s);
        const QString out = makeFolder(m_dir, u"mixed/out"_s);
        const QString single = copyFile(m_fix.deck, in + u"/single deck.pptx"_s);
        copyFile(m_fix.deck, in + u"/tree/a.pptx"_s);
        copyFile(m_fix.deck, in + u"/tree/deeper/B.PPTX"_s);
        copyFile(m_fix.deck, in + u"/tree/~$a.pptx"_s); // a lock file: left out
        writeFile(in + u"/tree/notes.txt"_s, "not a deck");
        // Relative paths are taken from the working folder.
        const Run r = run({u"--out"_s, out, u"single deck.pptx"_s, u"tree"_s}, in);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(folderListing(out), (QStringList{u"B.ppt"_s, u"a.ppt"_s, u"single deck.ppt"_s}));
        for (const QString& name : folderListing(out))
            QVERIFY(isPowerPoint97(out + u'/' + name));
        QCOMPARE(r.out, u"Converted 3 of 3 file(s).\n"_s);
        QVERIFY2(r.err.contains(u"[1/3] "_s + single), qPrintable(r.err));
        QVERIFY(r.err.contains(u"[3/3] "_s));
        // The source deck is left byte for byte as it was.
        QCOMPARE(readAll(single), readAll(m_fix.deck));
    }

    // Two items are made through raw system calls with names that are not valid UTF-8: the file
    // caf\xe9.pptx and the folder dir\xe9. Both are passed over with one line counting them as 2,
    // and d.pptx inside that folder is never reached. The run still exits 0 with 3 of 3 converted,
    // so passing over items is not treated as a failure.
    void folderNamesThisSystemAllows() {
        // Names and lengths that Windows forbids are ordinary here; a name that is no valid
        // text cannot be opened by any path and is told.
        const QString in = makeFolder(m_dir, u"allowed/in"_s);
        const QString out = makeFolder(m_dir, u"allowed/out"_s);
        // Three folder levels of 100 characters each put c.pptx more than 300 characters below
        // `in`.
        const QString deep =
            u"/%1/%2/%3"_s.arg(QString(100, u'x'), QString(100, u'y'), QString(100, u'z'));
        copyFile(m_fix.deck, in + u"/what?/a.pptx"_s);
        copyFile(m_fix.deck, in + u"/tab\there/b.pptx"_s);
        copyFile(m_fix.deck, in + deep + u"/c.pptx"_s);
        // Names as bytes: such a name has no text to pass to Qt.
        const QByteArray deck = readAll(m_fix.deck);
        const QByteArray bytes = QFile::encodeName(in);
        QVERIFY(::mkdir((bytes + "/dir\xe9").constData(), 0755) == 0);
        for (const QByteArray& name : {bytes + "/caf\xe9.pptx", bytes + "/dir\xe9/d.pptx"}) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, deck.constData(), deck.size()), deck.size());
            ::close(fd);
        }
        const Run r = run({u"--out"_s, out, in});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(folderListing(out), (QStringList{u"a.ppt"_s, u"b.ppt"_s, u"c.ppt"_s}));
        QCOMPARE(r.out, u"Converted 3 of 3 file(s).\n"_s);
        QVERIFY2(r.err.contains(u"orvalis-convert: passed over 2 item(s) in "_s + in +
                                u"/: the name is not valid UTF-8\n"_s),
                 qPrintable(r.err));
    }

    // Each result is written next to its own source, in the subfolder as well as at the top.
    void besideTheOriginals() {
        const QString in = makeFolder(m_dir, u"beside"_s);
        copyFile(m_fix.deck, in + u"/one.pptx"_s);
        copyFile(m_fix.deck, in + u"/sub/two.pptx"_s);
        const Run r = run({u"--beside"_s, in});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(isPowerPoint97(in + u"/one.ppt"_s));
        QVERIFY(isPowerPoint97(in + u"/sub/two.ppt"_s));
    }

    // Five inputs fail in four ways: a corrupt archive, a path that was never made, a
    // password-protected deck, and an output name already taken by a folder. Only good.pptx
    // converts, and the run exits 1. The summary lists the failures in argument order, broken,
    // missing, locked then blocked, with good.pptx skipped between them.
    void badInputFailsAloneAndIsSummed() {
        const QString in = makeFolder(m_dir, u"partial/in"_s);
        const QString out = makeFolder(m_dir, u"partial/out"_s);
        const QString good = copyFile(m_fix.deck, in + u"/good.pptx"_s);
        const QString broken = copyFile(m_fix.corruptZip, in + u"/broken.pptx"_s);
        const QString locked = copyFile(m_fix.passwordDeck, in + u"/locked.pptx"_s);
        const QString missing = in + u"/missing.pptx"_s;
        const QString blocked = copyFile(m_fix.deck, in + u"/blocked.pptx"_s);
        QDir().mkpath(out + u"/blocked.ppt"_s); // the output name is taken by a folder
        const Run r = run({u"--out"_s, out, broken, good, missing, locked, blocked});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(isPowerPoint97(out + u"/good.ppt"_s));
        // The listing holds the folder blocked.ppt made above and the single result good.ppt; the
        // failures leave no files behind.
        QCOMPARE(folderListing(out), (QStringList{u"blocked.ppt"_s, u"good.ppt"_s}));
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), u"Converted 1 of 5 file(s); 4 failed:"_s);
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[1].startsWith(u"  "_s + broken + u": "_s));
        QVERIFY(lines[2].startsWith(u"  "_s + missing + u": "_s));
        QVERIFY2(lines[3].startsWith(u"  "_s + locked + u": "_s) &&
                     lines[3].contains(u"password-protected"_s),
                 qPrintable(lines[3]));
        QVERIFY(lines[4].startsWith(u"  "_s + blocked + u": "_s));
        // Each failure was also told on stderr as it happened; no dialog text leaks out.
        QCOMPARE(r.err.count(u"failed: "_s), 4);
        QVERIFY(!r.err.contains(u"Please email"_s));
    }

    // Deck 2 is the corrupt fixture. With two engines the other four still convert, the summary
    // names only deck 2, and each file's "[i/5]" start line appears exactly once.
    void jobsConvertSideBySide() {
        const QString in = makeFolder(m_dir, u"jobs/in"_s);
        const QString out = makeFolder(m_dir, u"jobs/out"_s);
        QStringList args{u"--jobs"_s, u"2"_s, u"--out"_s, out};
        for (int i = 1; i <= 5; ++i)
            args << copyFile(i == 2 ? m_fix.corruptZip : m_fix.deck,
                             in + u"/deck %1.pptx"_s.arg(i));
        const Run r = run(args);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(folderListing(out),
                 (QStringList{u"deck 1.ppt"_s, u"deck 3.ppt"_s, u"deck 4.ppt"_s, u"deck 5.ppt"_s}));
        for (const QString& name : folderListing(out))
            QVERIFY(isPowerPoint97(out + u'/' + name));
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], u"Converted 4 of 5 file(s); 1 failed:"_s);
        QVERIFY(lines[1].startsWith(u"  "_s + in + u"/deck 2.pptx: "_s));
        // Every file was announced once, by its place in the list.
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(r.err.count(u"[%1/5] "_s.arg(i)), 1);
    }

    // started lists the place of each file in the argument list, in the order the start lines
    // appear. Sizes are empty file < corrupt zip < deck, so with two engines the deck (place 2)
    // starts first, then the zip (3), then the empty file (1).
    void filesStartLargestFirstWithSeveralEngines_data() {
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<QList<int>>("started"); // list places, in the order the files started
        // One engine keeps the list's order; with more, the largest file goes first so that no
        // engine is left with a big one at the end.
        QTest::newRow("one engine") << u"1"_s << QList<int>{1, 2, 3};
        QTest::newRow("two engines") << u"2"_s << QList<int>{2, 3, 1};
    }
    void filesStartLargestFirstWithSeveralEngines() {
        QFETCH(QString, jobs);
        QFETCH(QList<int>, started);
        const QString in = makeFolder(m_dir, u"order-"_s + jobs + u"/in"_s);
        const QString out = makeFolder(m_dir, u"order-"_s + jobs + u"/out"_s);
        const QStringList sources{copyFile(m_fix.emptyFile, in + u"/small.pptx"_s),
                                  copyFile(m_fix.deck, in + u"/large.pptx"_s),
                                  copyFile(m_fix.corruptZip, in + u"/medium.pptx"_s)};
        // Checks the premise that the deck is larger than the corrupt archive; without it the
        // expected order 2, 3, 1 would not follow.
        QVERIFY(QFileInfo(sources[1]).size() > QFileInfo(sources[2]).size());
        const Run r = run(QStringList{u"--jobs"_s, jobs, u"--out"_s, out} + sources);
        QCOMPARE(r.exitCode, 1);
        QList<int> places;
        // Reads the place out of each "[i/n] path" line. For "[2/3] /in/large.pptx", indexOf('/')
        // is 2, so mid(1, 1) gives "2"; the first slash always falls inside the brackets.
        for (const QString& line : r.err.split(u'\n'))
            if (line.startsWith(u'['))
                places << line.mid(1, line.indexOf(u'/') - 1).toInt();
        QCOMPARE(places, started);
        // Whatever the order, the summary follows the list.
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // The empty file and the corrupt archive both fail. They are listed in argument order,
        // places 1 then 3, even when the archive started first.
        QCOMPARE(lines.value(0), u"Converted 1 of 3 file(s); 2 failed:"_s);
        QVERIFY2(lines.value(1).startsWith(u"  "_s + sources[0]), qPrintable(r.out));
        QVERIFY2(lines.value(2).startsWith(u"  "_s + sources[2]), qPrintable(r.out));
    }

    // Three sources share the stem x. The first result takes x.ppt over the stale file written
    // above, and the others become "x (2).ppt" and "x (3).ppt". The second pass, with two jobs,
    // starts with all three names present from the first pass; it still ends with exactly those
    // three, so results of an earlier run are replaced rather than numbered further.
    void sameNamedSourcesKeepEveryResult() {
        const QString in = makeFolder(m_dir, u"samename/in"_s);
        const QString out = makeFolder(m_dir, u"samename/out"_s);
        // A file from before the run is replaced; results of this run never are.
        writeFile(out + u"/x.ppt"_s, "an old result");
        const QStringList sources{copyFile(m_fix.deck, in + u"/a/x.pptx"_s),
                                  copyFile(m_fix.deck, in + u"/b/x.pptx"_s),
                                  copyFile(m_fix.deck, in + u"/c/x.PPTX"_s)};
        for (const QString& jobs : {u"1"_s, u"2"_s}) {
            const Run r = run(QStringList{u"--jobs"_s, jobs, u"--out"_s, out} + sources);
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(folderListing(out), (QStringList{u"x (2).ppt"_s, u"x (3).ppt"_s, u"x.ppt"_s}));
            for (const QString& name : folderListing(out))
                QVERIFY(isPowerPoint97(out + u'/' + name));
            const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.value(0), u"Converted 3 of 3 file(s)."_s);
            // Four lines: the total, the count of renamed results, and one "written as" line for
            // each renamed source.
            QCOMPARE(lines.size(), 4);
            QVERIFY2(lines[1].startsWith(u"2 result(s) renamed"_s), qPrintable(r.out));
            // The source behind each renamed result is checked only with one engine, where the
            // sources are handled in list order.
            if (jobs == u"1"_s) {
                QCOMPARE(lines[2],
                         u"  "_s + sources[1] + u": written as "_s + out + u"/x (2).ppt"_s);
                QCOMPARE(lines[3],
                         u"  "_s + sources[2] + u": written as "_s + out + u"/x (3).ppt"_s);
            }
        }
    }

    // The same check with one and with two engines, so the order of the summary does not depend on
    // which engine finishes first.
    void verifyListsLossesAfterTheFailures_data() {
        QTest::addColumn<QString>("jobs");
        QTest::newRow("one engine") << u"1"_s;
        QTest::newRow("two engines") << u"2"_s;
    }
    void verifyListsLossesAfterTheFailures() {
        QFETCH(QString, jobs);
        const QString in = makeFolder(m_dir, u"verify-"_s + jobs + u"/in"_s);
        const QString out = makeFolder(m_dir, u"verify-"_s + jobs + u"/out"_s);
        const QString lossy = copyFile(m_lossyDeck, in + u"/fills.pptx"_s);
        const QString good = copyFile(m_fix.deck, in + u"/good.pptx"_s);
        const QString broken = copyFile(m_fix.corruptZip, in + u"/broken.pptx"_s);
        // The expected loss block: the source followed by a colon, then one indented line for each
        // lost item, each naming its slide.
        const QStringList lossLines{
            u"  "_s + lossy + u":"_s,
            u"    slide 1: the text of 1 shape became part of a picture"_s,
            u"    slide 2: a picture fill was replaced by a solid colour"_s};

        const Run mixed =
            run({u"--verify"_s, u"--jobs"_s, jobs, u"--out"_s, out, lossy, good, broken});
        QCOMPARE(mixed.exitCode, 1);
        QStringList lines = mixed.out.split(u'\n', Qt::SkipEmptyParts);
        // Six lines in a fixed order: the total, then one failure, then the losses heading and the
        // three lines of the loss block. Failures come before losses.
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], u"Converted 2 of 3 file(s); 1 failed:"_s);
        QVERIFY(lines[1].startsWith(u"  "_s + broken + u": "_s));
        QCOMPARE(lines[2], u"1 file(s) converted with losses:"_s);
        QCOMPARE(lines.mid(3), lossLines);
        QCOMPARE(folderListing(out), (QStringList{u"fills.ppt"_s, u"good.ppt"_s}));

        // Losses alone do not fail the run.
        const Run lossesOnly = run({u"--verify"_s, u"--jobs"_s, jobs, u"--out"_s, out, lossy});
        QCOMPARE(lossesOnly.exitCode, 0);
        lines = lossesOnly.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), u"Converted 1 of 1 file(s)."_s);
        QCOMPARE(lines.mid(1), QStringList{u"1 file(s) converted with losses:"_s} + lossLines);

        const Run clean = run({u"--verify"_s, u"--jobs"_s, jobs, u"--out"_s, out, good});
        QCOMPARE(clean.exitCode, 0);
        // With --verify and a deck that loses nothing, the program says so in a second line.
        QCOMPARE(clean.out, u"Converted 1 of 1 file(s).\nNothing was lost in the converted "
                            u"file(s).\n"_s);
        // Without --verify nothing is checked or said about it.
        const Run unchecked = run({u"--jobs"_s, jobs, u"--out"_s, out, lossy});
        QCOMPARE(unchecked.exitCode, 0);
        QCOMPARE(unchecked.out, u"Converted 1 of 1 file(s).\n"_s);
    }

    // Starts an engine from this test process and enters it in the record folder under m_runtime,
    // the place run() points the program to through XDG_RUNTIME_DIR. Without --yes the program
    // exits 3, asks its question on stderr and writes nothing. With --yes it converts and leaves
    // the other engine running. Quit at the end ends that engine before cleanupTestCase checks for
    // leftover engine processes.
    void anotherRunningEngineIsAskedAbout() {
        // An engine of another process (this test) runs and is entered in the record.
        EngineOptions options = EngineOptions::defaults();
        options.recordFolder = m_runtime + u"/orvalis"_s;
        EngineAutomation other(options);
        const auto app = other.CreateObject(kPowerPointProgId);
        app->setVisible(true);

        const QString in = makeFolder(m_dir, u"guard"_s);
        const QString deck = copyFile(m_fix.deck, in + u"/deck.pptx"_s);
        const Run refused = run({deck});
        QCOMPARE(refused.exitCode, 3);
        QVERIFY(refused.err.contains(u"Would you like to proceed anyway?"_s));
        QVERIFY(refused.err.contains(u"--yes"_s));
        // A refused run must not have started converting: no result exists next to the deck.
        QVERIFY(!QFile::exists(in + u"/deck.ppt"_s));

        const Run yes = run({u"--yes"_s, deck});
        QCOMPARE(yes.exitCode, 0);
        QVERIFY(isPowerPoint97(in + u"/deck.ppt"_s));
        // The other process's engine is still there and working.
        QCOMPARE(app->Name(), u"Microsoft PowerPoint"_s);
        QVERIFY(other.GetObject(kPowerPointProgId));
        app->Quit();
    }
};

// Provides main() with a QCoreApplication and no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestConvertCommand)
#include "tst_convertcommand.moc"
