/*
 * Tests the path and file-system helpers. The text-only functions (name part, extension stripping,
 * separator collapsing, wildcard matching) are checked through data rows. The predicates,
 * attributes and directory search run against real entries made in a temporary folder.
 * Flavour-dependent rows are written once in backslash form and converted by in(), so each Windows
 * case has a POSIX twin.
 */
#include "base/RunError.h"
#include "folders/FileAttributes.h"
#include "folders/PathHelpers.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

using namespace orv;

Q_DECLARE_METATYPE(orv::PathFlavour)

namespace {
// Example paths are written with "\" and turned into the flavour under test.
QString in(PathFlavour f, const char* windowsPath) {
    QString s = QString::fromUtf8(windowsPath);
    // Only POSIX changes the text. A Windows row such as C:\Data\deck.pptx stays as written, and
    // the POSIX row becomes C:/Data/deck.pptx.
    if (f == PathFlavour::Posix)
        s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}
} // namespace

class TestPathHelpers : public QObject {
    Q_OBJECT
private slots:
    void fileNamePart_data() {
        QTest::addColumn<PathFlavour>("flavour");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        for (PathFlavour f : {PathFlavour::Windows, PathFlavour::Posix}) {
            const char* tag = f == PathFlavour::Windows ? "win" : "posix";
            QTest::addRow("%s full path", tag)
                << f << in(f, "C:\\Data\\deck.pptx") << QStringLiteral("deck.pptx");
            QTest::addRow("%s bare name", tag)
                << f << in(f, "deck.pptx") << QStringLiteral("deck.pptx");
            // A path ending in its separator has no name part, so the result is empty rather than
            // the folder's name.
            QTest::addRow("%s trailing separator", tag) << f << in(f, "C:\\Data\\") << QString();
            QTest::addRow("%s empty", tag) << f << QString() << QString();
        }
        // The other flavour's separator is an ordinary character.
        QTest::newRow("posix keeps backslash")
            << PathFlavour::Posix << QStringLiteral("/a/b\\c.pptx") << QStringLiteral("b\\c.pptx");
    }
    void fileNamePart() {
        QFETCH(PathFlavour, flavour);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(GetFileNamePart(path, flavour), expected);
    }

    void stripExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("deck.pptx") << QStringLiteral("deck.pptx") << QStringLiteral("deck");
        QTest::newRow("a.b.pptx") << QStringLiteral("a.b.pptx") << QStringLiteral("a.b");
        // A name whose only dot is its first character is kept whole. "deck." loses its bare dot.
        // Only the text from the last dot onward is removed, whatever its case.
        QTest::newRow(".pptx") << QStringLiteral(".pptx") << QStringLiteral(".pptx");
        QTest::newRow("README") << QStringLiteral("README") << QStringLiteral("README");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("upper case") << QStringLiteral("Q3.PPTX") << QStringLiteral("Q3");
        QTest::newRow("trailing dot") << QStringLiteral("deck.") << QStringLiteral("deck");
    }
    void stripExtension() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(StripExtension(name), expected);
    }

    void collapse_data() {
        QTest::addColumn<PathFlavour>("flavour");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        for (PathFlavour f : {PathFlavour::Windows, PathFlavour::Posix}) {
            const char* tag = f == PathFlavour::Windows ? "win" : "posix";
            // Taken together, these rows fix the rule away from the start of the path: each pair
            // of adjacent separators becomes one. Two separators give one, three give two (one
            // pair plus one) and four give two (two pairs).
            QTest::addRow("%s doubled after root", tag)
                << f << in(f, "C:\\\\Sub\\file.pptx") << in(f, "C:\\Sub\\file.pptx");
            QTest::addRow("%s three become two", tag)
                << f << in(f, "C:\\a\\\\\\b") << in(f, "C:\\a\\\\b");
            QTest::addRow("%s four become two", tag)
                << f << in(f, "C:\\a\\\\\\\\b") << in(f, "C:\\a\\\\b");
            QTest::addRow("%s nothing to do", tag)
                << f << in(f, "C:\\a\\b.pptx") << in(f, "C:\\a\\b.pptx");
            QTest::addRow("%s empty", tag) << f << QString() << QString();
        }
        const PathFlavour w = PathFlavour::Windows, p = PathFlavour::Posix;
        // Windows keeps (or makes) the share prefix.
        QTest::newRow("win share")
            << w << in(w, "\\\\server\\share\\\\x.pptx") << in(w, "\\\\server\\share\\x.pptx");
        QTest::newRow("win four leading")
            << w << in(w, "\\\\\\\\server\\x") << in(w, "\\\\server\\x");
        QTest::newRow("win one leading") << w << in(w, "\\dir\\x") << in(w, "\\\\dir\\x");
        QTest::newRow("win lone separator") << w << in(w, "\\") << in(w, "\\\\");
        // POSIX has no shares: a leading run is one "/".
        QTest::newRow("posix two leading")
            << p << QStringLiteral("//home/x") << QStringLiteral("/home/x");
        // The interior "//" is halved to "/" and the leading run ends as one separator, giving
        // "/srv/x".
        QTest::newRow("posix four leading")
            << p << QStringLiteral("////srv//x") << QStringLiteral("/srv/x");
        QTest::newRow("posix one leading")
            << p << QStringLiteral("/dir/x") << QStringLiteral("/dir/x");
        QTest::newRow("posix lone separator") << p << QStringLiteral("/") << QStringLiteral("/");
        QTest::newRow("posix only separators") << p << QStringLiteral("///") << QStringLiteral("/");
    }
    void collapse() {
        QFETCH(PathFlavour, flavour);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(CollapseBackslashes(path, flavour), expected);
    }

    // Builds a small tree holding a file, a folder, links to each, a dangling link, a dot file and
    // an empty file, then checks both predicates on every entry. A link counts as what it points
    // at. A dangling link, a missing path (even below a missing folder) and an empty path are
    // neither.
    void predicates() {
        QTemporaryDir tmp;
        const QString root = tmp.path();
        const QString file = root + QStringLiteral("/deck.pptx");
        const QString folder = root + QStringLiteral("/Decks");
        QVERIFY(test::writeFile(file, "x"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(file, root + QStringLiteral("/link-to-file")));
        QVERIFY(QFile::link(folder, root + QStringLiteral("/link-to-folder")));
        QVERIFY(QFile::link(root + QStringLiteral("/nothing"), root + QStringLiteral("/dangling")));
        QVERIFY(test::writeFile(folder + QStringLiteral("/.hidden.pptx")));
        QVERIFY(test::writeFile(root + QStringLiteral("/empty")));

        struct Case {
            QString path;
            bool folder;
            bool existingFile;
        };
        // A trailing separator on a folder still counts as that folder. An empty file and a dot
        // file still count as existing files.
        const QList<Case> cases{
            {file, false, true},
            {folder, true, false},
            {folder + QStringLiteral("/"), true, false},
            {root + QStringLiteral("/missing"), false, false},
            {root + QStringLiteral("/missing/deeper"), false, false},
            {root + QStringLiteral("/link-to-file"), false, true},
            {root + QStringLiteral("/link-to-folder"), true, false},
            {root + QStringLiteral("/dangling"), false, false},
            {folder + QStringLiteral("/.hidden.pptx"), false, true},
            {root + QStringLiteral("/empty"), false, true},
            {QString(), false, false},
        };
        // QVERIFY2 prints the path, because a single loop checks every case.
        for (const Case& c : cases) {
            QVERIFY2(IsFolder(c.path) == c.folder, qPrintable(c.path));
            QVERIFY2(IsExistingFile(c.path) == c.existingFile, qPrintable(c.path));
        }
    }

    // The entry is created through open() with raw bytes that are not valid UTF-8. The decoded
    // text no longer refers to it, so neither predicate finds it.
    void nameNotValidUtf8IsNotFound() {
        QTemporaryDir tmp;
        const QByteArray raw = QFile::encodeName(tmp.path()) + "/bad\xff\xfe.pptx";
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // The name as the program sees it (decoded) cannot be opened again.
        const QString decoded = QFile::decodeName(raw);
        QVERIFY(!IsExistingFile(decoded));
        QVERIFY(!IsFolder(decoded));
    }

    // Values are compared as plain numbers. Each dot-named entry reads 2 more than its plain
    // counterpart (32 and 34, 16 and 18). A trailing separator does not change a folder's value,
    // and a link to a folder reads differently from the folder itself.
    void attributes() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        QVERIFY(test::writeFile(r + QStringLiteral("/plain.pptx")));
        QVERIFY(test::writeFile(r + QStringLiteral("/.dot.pptx")));
        QVERIFY(QDir().mkpath(r + QStringLiteral("/dir")));
        QVERIFY(QDir().mkpath(r + QStringLiteral("/.dotdir")));
        QVERIFY(QFile::link(r + QStringLiteral("/dir"), r + QStringLiteral("/linkdir")));
        QCOMPARE(GetAttr(r + QStringLiteral("/plain.pptx")), 32);
        QCOMPARE(GetAttr(r + QStringLiteral("/.dot.pptx")), 34);
        QCOMPARE(GetAttr(r + QStringLiteral("/dir")), 16);
        QCOMPARE(GetAttr(r + QStringLiteral("/dir/")), 16);
        QCOMPARE(GetAttr(r + QStringLiteral("/.dotdir")), 18);
        QCOMPARE(GetAttr(r + QStringLiteral("/linkdir")), 1040);
        // A missing entry is reported by throwing RunError, not through the return value, so the
        // test fails if GetAttr returns.
        try {
            GetAttr(r + QStringLiteral("/missing"));
            QFAIL("no failure for a missing entry");
        } catch (const RunError& e) {
            QCOMPARE(e.number(), 53);
        }
    }

    void wildcard_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        QTest::newRow("ext") << QStringLiteral("*.pptx") << QStringLiteral("deck.pptx") << true;
        // Matching ignores the case of ASCII letters.
        QTest::newRow("ext case") << QStringLiteral("*.pptx") << QStringLiteral("DECK.PPTX")
                                  << true;
        QTest::newRow("other ext")
            << QStringLiteral("*.pptx") << QStringLiteral("deck.ppt") << false;
        // '*.*' also matches a name that has no dot at all.
        QTest::newRow("star dot star no dot")
            << QStringLiteral("*.*") << QStringLiteral("README") << true;
        QTest::newRow("question") << QStringLiteral("d?ck.*") << QStringLiteral("deck.x") << true;
        QTest::newRow("question needs one")
            << QStringLiteral("d?ck") << QStringLiteral("dck") << false;
        QTest::newRow("exact name") << QStringLiteral("Decks") << QStringLiteral("decks") << true;
        // Stopping at the first fit fails here: after "*a*", the first 'b' at index 4 leaves "xb"
        // unmatched. The second '*' must widen to reach the final 'b'.
        QTest::newRow("backtrack") << QStringLiteral("*a*b") << QStringLiteral("xaxxbxb") << true;
        QTest::newRow("ext with space")
            << QStringLiteral("*. pptx") << QStringLiteral("a.pptx") << false;
        // Case folding covers non-ASCII letters too, yet 'Ä' never matches a plain 'A'.
        QTest::newRow("non-ascii case")
            << QStringLiteral("*.ÄPP") << QStringLiteral("x.äpp") << true;
        QTest::newRow("non-ascii pattern, ascii name")
            << QStringLiteral("*.ÄPP") << QStringLiteral("x.APP") << false;
        // '[' and '{' differ by 32 in code, as do '@' and '`', just as 'A' and 'a' do. They are
        // not letters, though, and must not match each other.
        QTest::newRow("signs are no letters")
            << QStringLiteral("a[@") << QStringLiteral("a{`") << false;
        QTest::newRow("digits and signs")
            << QStringLiteral("v2_[x]") << QStringLiteral("V2_[X]") << true;
    }
    void wildcard() {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, match);
        // Every row is run again on a Latin-1 byte view of the name whenever the name survives
        // that round trip. So "x.äpp" is checked both ways, while names outside Latin-1 are
        // skipped.
        QCOMPARE(WildcardMatch(pattern, name), match);
        // Names read as bytes from a folder match the same way.
        const QByteArray bytes = name.toLatin1();
        if (QString::fromLatin1(bytes) == name)
            QCOMPARE(WildcardMatch(pattern, QLatin1StringView(bytes)), match);
    }

    // Dir returns only the name part of what it finds, or an empty text. A folder is found with 16
    // but not with 0, and a dot-named folder is not found even with 16. A missing file or a
    // missing parent folder gives an empty text.
    void directorySearch() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        QVERIFY(QDir().mkpath(r + QStringLiteral("/Folder")));
        QVERIFY(QDir().mkpath(r + QStringLiteral("/.Hidden")));
        QVERIFY(test::writeFile(r + QStringLiteral("/x/o.cjs")));
        QCOMPARE(Dir(r + QStringLiteral("/Folder"), 16), QStringLiteral("Folder"));
        QCOMPARE(Dir(r + QStringLiteral("/Folder"), 0), QString());
        QCOMPARE(Dir(r + QStringLiteral("/.Hidden"), 16), QString());
        QCOMPARE(Dir(r + QStringLiteral("/x/o.cjs"), 0), QStringLiteral("o.cjs"));
        QCOMPARE(Dir(r + QStringLiteral("/x/missing.cjs"), 0), QString());
        QCOMPARE(Dir(r + QStringLiteral("/nowhere/o.cjs"), 0), QString());
    }
};

QTEST_GUILESS_MAIN(TestPathHelpers)
#include "tst_pathhelpers.moc"
