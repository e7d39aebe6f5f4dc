// What orvalis-convert shows on a terminal and in pipes: the progress line, -q and -v, names
// that must not drive the terminal, names that are no valid UTF-8; through the real engine.
#include "cli/ConsoleText.h"
#include "engine/Engine.h"
#include "engine/EnginePool.h"
#include "support/EngineFixtures.h"
#include "support/OleFile.h"
#include "support/PseudoTerminal.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString program() {
    return qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/orvalis-convert"_s;
}

// Names as strangers send them: a title-setting OSC sequence, a screen clear, a bell, a
// carriage return and a line feed.
const QStringList kHostileNames{u"\x1b]0;owned\x07.pptx"_s, u"\x1b[2J.pptx"_s,
                                u"bell\x07 and\rreturn.pptx"_s, u"two\nlines.pptx"_s};

// The control bytes in `bytes` other than the line feed, and other than the one sequence the
// progress line is drawn with ("\r\e[K") when `progressSequence` is set.
QByteArray strayControls(QByteArray bytes, bool progressSequence) {
    if (progressSequence)
        bytes.replace("\r\x1b[K", "");
    QByteArray stray;
    for (const char c : std::as_const(bytes))
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f)
            stray += c;
    return stray;
}

// Each report row's source, in the order written.
QStringList reportSources(const QString& report) {
    QStringList sources;
    for (const QByteArray& line : readAll(report).split('\n'))
        if (!line.isEmpty())
            sources << QJsonDocument::fromJson(line).object().value(u"source"_s).toString();
    return sources;
}

} // namespace

class TestConsoleOutput : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_runtime;
    DeckFixtures m_fix;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        env.remove(u"COLUMNS"_s);
        return env;
    }

    Run run(const QStringList& arguments, const QString& workingFolder = QString()) {
        QProcess p;
        p.setProcessEnvironment(environment());
        if (!workingFolder.isEmpty())
            p.setWorkingDirectory(workingFolder);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(program(), arguments);
        Run r;
        if (!p.waitForFinished(300000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    TerminalRun runOnTerminalOf(const QString& term, int columns, const QStringList& arguments,
                                const QString& workingFolder = QString()) {
        QProcessEnvironment env = environment();
        if (term.isEmpty())
            env.remove(u"TERM"_s);
        else
            env.insert(u"TERM"_s, term);
        QList<QByteArray> bytes;
        for (const QString& a : arguments)
            bytes << QFile::encodeName(a);
        return runOnTerminal(program(), bytes, env.toStringList(),
                             workingFolder.isEmpty() ? m_dir.path() : workingFolder, columns);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_runtime = makePrivateFolder(m_dir, u"runtime"_s);
        EnginePool pool(testEngineOptions());
        const std::shared_ptr<Engine> engine = pool.start();
        m_fix = makeDeckFixtures(*engine, makeFolder(m_dir, u"fixtures"_s));
    }

    // The quoting GNU ls does with --quoting-style=shell-escape, for every name that needs it.
    void pathsAreQuotedAsLsQuotesThem_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("escape sequence") << QByteArray("\x1b[2J.pptx");
        QTest::newRow("title and bell") << QByteArray("\x1b]0;owned\x07.pptx");
        QTest::newRow("line feed") << QByteArray("two\nlines.pptx");
        QTest::newRow("carriage return at the end") << QByteArray("end\r");
        QTest::newRow("apostrophe and tab") << QByteArray("it's\tx.pptx");
        QTest::newRow("delete") << QByteArray("x\x7fy");
        QTest::newRow("C1 control") << QByteArray("c1\xc2\x85z");
        QTest::newRow("no valid UTF-8") << QByteArray("caf\xe9.pptx");
        QTest::newRow("cut sequence") << QByteArray("cut\xe2\x82");
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b");
    }
    void pathsAreQuotedAsLsQuotesThem() {
        QFETCH(QByteArray, name);
        const QByteArray folder = QFile::encodeName(
            makeFolder(m_dir, u"ls/"_s + QString::fromUtf8(QTest::currentDataTag())));
        const QByteArray path = folder + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // QTemporaryDir cannot name what no text names.
        const auto remove = qScopeGuard([&path] { ::unlink(path.constData()); });
        QProcess ls;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        ls.setProcessEnvironment(env);
        ls.setWorkingDirectory(QFile::decodeName(folder));
        ls.start(u"ls"_s, {u"--quoting-style=shell-escape"_s});
        QVERIFY(ls.waitForFinished());
        const QByteArray shown = ls.readAllStandardOutput().trimmed();
        QCOMPARE(quotePath(name).toUtf8(), shown);
    }

    void plainNamesStayAsTheyAre() {
        // Spaces, quotes and every printable character: shown as today, unquoted.
        for (const QString& name : {u"/decks/single deck.pptx"_s, u"it's \"here\" [1].pptx"_s,
                                    u"Ünïcødé 日本.pptx"_s, u"\u202eevil.pptx"_s})
            QCOMPARE(quotePath(name), name);
    }

    void linesAreCutToColumns_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("cut");
        QTest::newRow("fits") << u"deck.pptx"_s << 9 << u"deck.pptx"_s;
        QTest::newRow("end kept") << u"a-long-name-of-a-deck.pptx"_s << 12 << u"...deck.pptx"_s;
        QTest::newRow("wide characters") << u"日本語の資料.pptx"_s << 12 << u"...資料.pptx"_s;
        QTest::newRow("combining mark keeps its letter")
            << u"abcde\u0301.pptx"_s << 9 << u"...e\u0301.pptx"_s;
        QTest::newRow("no combining mark without its letter")
            << u"abcde\u0301.pptx"_s << 8 << u"....pptx"_s;
        QTest::newRow("too narrow for more than dots") << u"deck.pptx"_s << 2 << u".."_s;
    }
    void linesAreCutToColumns() {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QString, cut);
        QCOMPARE(cutToWidth(text, columns), cut);
        QVERIFY(displayWidth(cutToWidth(text, columns)) <= columns);
    }

    // Through a pipe: one plain line per file, no control character but the line feed, and
    // the report holds every name exactly.
    void hostileNamesThroughAPipe() {
        const QString in = makeFolder(m_dir, u"hostile-pipe/in"_s);
        const QString out = makeFolder(m_dir, u"hostile-pipe/out"_s);
        QStringList sources;
        for (const QString& name : kHostileNames)
            sources << copyFile(m_fix.deck, in + u'/' + name);
        const QString broken = copyFile(m_fix.corruptZip, in + u"/\x1b[31mred\x1b[0m.pptx"_s);
        const QString report = m_dir.path() + u"/hostile-pipe/report.jsonl"_s;
        const Run r = run(QStringList{u"-v"_s, u"--report"_s, report, u"-o"_s, out, in});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(strayControls(r.out, false), QByteArray());
        QCOMPARE(strayControls(r.err, false), QByteArray());
        // Each name is shown quoted, on lines of its own.
        QVERIFY2(r.err.contains("converted: " + quotePath(sources[1]).toUtf8() + " -> "),
                 r.err.constData());
        QVERIFY(r.err.contains("failed: " + quotePath(broken).toUtf8() + ": "));
        QVERIFY2(r.out.contains("\n  " + quotePath(broken).toUtf8() + ": "), r.out.constData());
        // A start line per file, and no line begun by a piece of a name.
        int starts = 0;
        for (const QByteArray& line : r.err.split('\n')) {
            starts += line.startsWith('[') ? 1 : 0;
            QVERIFY2(line.isEmpty() || line.startsWith('[') || line.startsWith("converted: ") ||
                         line.startsWith("failed: "),
                     line.constData());
        }
        QCOMPARE(starts, 5);
        QStringList expected = sources;
        expected << broken;
        QStringList written = reportSources(report);
        written.sort();
        expected.sort();
        QCOMPARE(written, expected);
        for (const QString& name : kHostileNames)
            QVERIFY(isPowerPoint97(out + u'/' + name.chopped(1)));
    }

    // On a terminal: the progress line is drawn with "\r\e[K" and nothing else.
    void hostileNamesOnATerminal() {
        const QString in = makeFolder(m_dir, u"hostile-tty/in"_s);
        const QString out = makeFolder(m_dir, u"hostile-tty/out"_s);
        for (const QString& name : kHostileNames)
            copyFile(m_fix.deck, in + u'/' + name);
        copyFile(m_fix.corruptZip, in + u"/\x1b[31mred\x1b[0m.pptx"_s);
        const QString report = m_dir.path() + u"/hostile-tty/report.jsonl"_s;
        for (const QString& verbosity : {u"--verbose"_s, u"--quiet"_s, u"--jobs=1"_s}) {
            const TerminalRun r = runOnTerminalOf(
                u"xterm"_s, 200, {verbosity, u"-o"_s, out, u"--report"_s, report, in});
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(strayControls(r.output, true), QByteArray());
            QVERIFY2(r.output.contains("$'\\033''[2J.pptx'") || verbosity == u"--quiet"_s,
                     r.output.constData());
            QVERIFY(r.output.contains("/'$'\\033''[31mred'$'\\033''[0m.pptx'"));
        }
        QCOMPARE(reportSources(report).size(), 3 * 5);
    }

    // A narrow terminal gets lines that fit it, with the rate and the time left; a dumb one
    // gets plain lines and no escape codes.
    void progressFitsTheTerminal() {
        const QString in = makeFolder(m_dir, u"progress/in"_s);
        const QString out = makeFolder(m_dir, u"progress/out"_s);
        for (int i = 1; i <= 5; ++i)
            copyFile(m_fix.deck, in + u"/%1 %2.pptx"_s.arg(i).arg(QString(70, u'x')));
        // As the README's first screen has it: relative paths from the working folder.
        const TerminalRun r = runOnTerminalOf(
            u"xterm-256color"_s, 60, {u"-yo"_s, u"out"_s, u"in"_s}, m_dir.path() + u"/progress"_s);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.output.contains("\r\x1b[K"), r.output.constData());
        // Every state the line was drawn in, and every other line, fits in 60 columns.
        QByteArray plain = r.output;
        plain.replace("\x1b[K", "");
        const QStringList lines = QString::fromUtf8(plain).split(QRegularExpression(u"[\r\n]"_s));
        for (const QString& line : lines)
            QVERIFY2(displayWidth(line) < 60, qPrintable(line));
        QVERIFY(lines.contains(u"Converted 5 of 5 file(s)."_s));
        QCOMPARE(folderListing(out).size(), 5);
        const QRegularExpression estimates(
            uR"(^\[#*\.*\] \d of 5  \d+\.\d files/(s|min)  \d+:\d\d left  \.\.\.x+\.pptx$)"_s);
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&](const QString& l) { return estimates.match(l).hasMatch(); }),
                 qPrintable(lines.join(u'|')));
        // The first files come without estimates.
        const QRegularExpression first(uR"(^\[\.{10}\] 0 of 5  \.\.\.x+\.pptx$)"_s);
        QVERIFY(std::any_of(lines.begin(), lines.end(),
                            [&](const QString& l) { return first.match(l).hasMatch(); }));

        // A dumb terminal, and one whose kind nobody told.
        for (const QString& term : {u"dumb"_s, QString()}) {
            const TerminalRun dumb = runOnTerminalOf(term, 60, {u"-yo"_s, out, in});
            QCOMPARE(dumb.exitCode, 0);
            QVERIFY(!dumb.output.contains('\x1b'));
            QVERIFY(!dumb.output.contains('\r'));
            for (int i = 1; i <= 5; ++i)
                QCOMPARE(dumb.output.count("[" + QByteArray::number(i) + "/5] " +
                                           QFile::encodeName(in) + '/'),
                         1);
        }
    }

    // -q tells only failures and the summary, -v each file's result as it ends; the report is
    // the same either way.
    void quietAndVerbose() {
        const QString in = makeFolder(m_dir, u"chatter/in"_s);
        const QString out = makeFolder(m_dir, u"chatter/out"_s);
        const QString first = copyFile(m_fix.deck, in + u"/1 first.pptx"_s);
        const QString broken = copyFile(m_fix.corruptZip, in + u"/2 broken.pptx"_s);
        const QString last = copyFile(m_fix.deck, in + u"/3 last.pptx"_s);
        const QString summaryHead = u"Converted 2 of 3 file(s); 1 failed:\n  "_s + broken + u": "_s;

        const QString quietReport = m_dir.path() + u"/chatter/quiet.jsonl"_s;
        const Run quiet = run({u"-q"_s, u"-j1"_s, u"--report"_s, quietReport, u"-o"_s, out, in});
        QCOMPARE(quiet.exitCode, 1);
        QVERIFY(QString::fromUtf8(quiet.out).startsWith(summaryHead));
        const QStringList quietLines =
            QString::fromUtf8(quiet.err).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(quietLines.size(), 1);
        QVERIFY(quietLines[0].startsWith(u"failed: "_s + broken + u": "_s));

        const QString verboseReport = m_dir.path() + u"/chatter/verbose.jsonl"_s;
        const Run verbose =
            run({u"--verbose"_s, u"-j1"_s, u"--report"_s, verboseReport, u"-o"_s, out, in});
        QCOMPARE(verbose.exitCode, 1);
        QVERIFY(QString::fromUtf8(verbose.out).startsWith(summaryHead));
        const QStringList lines = QString::fromUtf8(verbose.err).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{u"[1/3] "_s + first,
                                     u"converted: %1 -> %2/1 first.ppt"_s.arg(first, out),
                                     u"[2/3] "_s + broken, lines.value(3), u"[3/3] "_s + last,
                                     u"converted: %1 -> %2/3 last.ppt"_s.arg(last, out)}));
        QVERIFY(lines[3].startsWith(u"failed: "_s + broken + u": "_s));
        QCOMPARE(reportSources(verboseReport), reportSources(quietReport));
        QCOMPARE(reportSources(quietReport), (QStringList{first, broken, last}));

        // Quiet on a terminal draws nothing but the failure and the summary.
        const TerminalRun tty = runOnTerminalOf(u"xterm"_s, 80, {u"-qyo"_s, out, in});
        QCOMPARE(tty.exitCode, 1);
        QVERIFY(!tty.output.contains('\x1b'));
        QVERIFY(tty.output.startsWith("failed: " + QFile::encodeName(broken)));
    }

    // A name that is no valid UTF-8 cannot be reached under any text; it is told as such, not
    // as missing, and the rest of the batch converts.
    void namesThatAreNoValidText() {
        const QString in = makeFolder(m_dir, u"bytes/in"_s);
        const QString out = makeFolder(m_dir, u"bytes/out"_s);
        copyFile(m_fix.deck, in + u"/good.pptx"_s);
        const QByteArray deck = readAll(m_fix.deck);
        const QByteArray bad = QFile::encodeName(in) + "/caf\xe9.pptx";
        const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        const auto remove = qScopeGuard([&bad] { ::unlink(bad.constData()); });
        QCOMPARE(::write(fd, deck.constData(), deck.size()), deck.size());
        ::close(fd);
        QProcessEnvironment env = environment();
        env.insert(u"TERM"_s, u"dumb"_s);
        const TerminalRun r = runOnTerminal(
            program(), {"-o", QFile::encodeName(out), "caf\xe9.pptx", "gone\xe9.pptx", "good.pptx"},
            env.toStringList(), in, 80);
        QCOMPARE(r.exitCode, 1);
        const QByteArray expected = "Converted 1 of 3 file(s); 2 failed:\n"
                                    "  'caf'$'\\351''.pptx': the name is not valid UTF-8\n"
                                    "  'gone'$'\\351''.pptx': the file does not exist\n";
        QVERIFY2(r.output.endsWith(expected), r.output.constData());
        QVERIFY(isPowerPoint97(out + u"/good.ppt"_s));
        QCOMPARE(folderListing(out), QStringList{u"good.ppt"_s});

        // As the folder of --out it would be made under a mangled name: refused.
        const TerminalRun folder =
            runOnTerminal(program(), {"-o", "out\xe9", "good.pptx"}, env.toStringList(), in, 80);
        QCOMPARE(folder.exitCode, 2);
        QCOMPARE(folder.output, QByteArray("orvalis-convert: --out: the name is not valid UTF-8\n"
                                           "Try 'orvalis-convert --help'.\n"));
    }
};

QTEST_GUILESS_MAIN(TestConsoleOutput)
#include "tst_consoleoutput.moc"
