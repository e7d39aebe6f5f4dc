// Decks from strangers through the real engine: whatever addresses a deck names, the engine
// connects to none of them, and a deck that makes the engine grow without end fails alone.
#include "convert/Converter.h"
#include "convert/OutputOptions.h"
#include "engine/Engine.h"
#include "engine/EngineAutomation.h"
#include "engine/EngineDocuments.h"
#include "engine/EnginePool.h"
#include "engine/EngineProcess.h"
#include "engine/ProcessTree.h"
#include "mkdeck/DeckBuilder.h"
#include "support/EngineFixtures.h"
#include "support/MarkerScan.h"
#include "support/OleFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

// Counts the connections made to a port on 127.0.0.1. It runs on a thread of its own, so that it
// accepts (and answers "404", then closes) while the test waits in a blocking engine call.
class Listener {
public:
    Listener() {
        m_thread.start();
        m_server.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
                    while (QTcpSocket* s = m_server.nextPendingConnection()) {
                        ++m_count;
                        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                 "Connection: close\r\n\r\n");
                        s->disconnectFromHost();
                        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                    }
                });
                m_server.listen(QHostAddress::LocalHost);
                m_port = m_server.serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~Listener() {
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                m_server.close();
                m_server.moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    int connections() const { return m_count.load(); }

private:
    QThread m_thread;
    QTcpServer m_server;
    quint16 m_port = 0;
    std::atomic<int> m_count{0};
};

// "net:[<inode>]": processes with the same text share their network.
QByteArray networkNamespaceOf(qint64 pid) {
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/ns/net";
    char target[64] = {};
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

using Parts = std::map<QString, QByteArray>;

const QString kRelationships =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"_s;

// The slide of the fixture deck that holds its picture, and that picture's relationship id.
struct PictureSlide {
    QString slide;
    QString rels;
    QString pictureId;
};

PictureSlide findPictureSlide(const Parts& parts) {
    static const QRegularExpression image(
        uR"x(<Relationship Id="([^"]+)" Type="[^"]*/image" Target="[^"]+"\s*/>)x"_s);
    for (const auto& [name, data] : parts) {
        if (!name.startsWith(u"ppt/slides/_rels/"_s))
            continue;
        const auto m = image.match(QString::fromUtf8(data));
        if (m.hasMatch())
            return {u"ppt/slides/"_s + name.mid(17).chopped(5), name, m.captured(1)};
    }
    return {};
}

void addRelationship(Parts& parts, const PictureSlide& at, const QString& id, const QString& type,
                     const QString& url) {
    parts[at.rels].replace(
        "</Relationships>",
        u"<Relationship Id=\"%1\" Type=\"%2%3\" Target=\"%4\" "
        "TargetMode=\"External\"/></Relationships>"_s.arg(id, kRelationships, type, url)
            .toUtf8());
}

void addShape(Parts& parts, const PictureSlide& at, const QString& xml) {
    parts[at.slide].replace("</p:spTree>", (xml + u"</p:spTree>"_s).toUtf8());
}

QString mediaShape(const QString& element, const QString& mediaId, const QString& posterId) {
    return uR"x(<p:pic><p:nvPicPr><p:cNvPr id="901" name="Media 1"/><p:cNvPicPr/><p:nvPr><a:%1 r:link="%2"/></p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed="%3"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="1828800" cy="1371600"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>)x"_s
        .arg(element, mediaId, posterId);
}

QString oleShape(const QString& objectId, const QString& posterId) {
    return uR"x(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="902" name="Object 1"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="914400" y="914400"/><a:ext cx="1828800" cy="1371600"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/ole"><p:oleObj name="Worksheet" r:id="%1" imgW="1828800" imgH="1371600" progId="Excel.Sheet.12"><p:link updateAutomatic="1"/><p:pic><p:nvPicPr><p:cNvPr id="903" name="Object 1"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="%2"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="1828800" cy="1371600"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic></p:oleObj></a:graphicData></a:graphic></p:graphicFrame>)x"_s
        .arg(objectId, posterId);
}

// The fixture deck's parts with one thing linked to `url`, as `kind` says.
Parts linkedParts(Parts parts, const QString& kind, const QString& url) {
    const PictureSlide at = findPictureSlide(parts);
    if (kind == u"picture"_s) {
        QByteArray& rels = parts[at.rels];
        const QRegularExpression own(uR"x((<Relationship Id=")x"_s + at.pictureId +
                                     uR"x(" Type="[^"]*/image" Target=")[^"]+("\s*/>))x"_s);
        rels = QString::fromUtf8(rels)
                   .replace(own, u"\\1"_s + url + u"\" TargetMode=\"External\\2"_s)
                   .toUtf8();
        parts[at.slide].replace("r:embed=\"" + at.pictureId.toUtf8() + '"',
                                "r:link=\"" + at.pictureId.toUtf8() + '"');
    } else if (kind == u"video"_s || kind == u"audio"_s) {
        addRelationship(parts, at, u"rIdLinkedMedia"_s, kind, url);
        addShape(parts, at, mediaShape(kind + u"File"_s, u"rIdLinkedMedia"_s, at.pictureId));
    } else if (kind == u"object"_s) {
        addRelationship(parts, at, u"rIdLinkedObject"_s, u"oleObject"_s, url);
        addShape(parts, at, oleShape(u"rIdLinkedObject"_s, at.pictureId));
    }
    return parts;
}

// What the hostile decks point at, outside the deck: a word and a colour no fixture has.
const QByteArray kMarkerWord = "ORVQZMARKER";
const QColor kMarkerColour(0x21, 0xE0, 0x9B);

// A picture of the marker colour whose PNG carries the marker word in a text chunk.
QByteArray markerPng() {
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(kMarkerColour);
    image.setText(u"Comment"_s, QString::fromLatin1(kMarkerWord));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray markerSvg() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><rect "
           "width=\"48\" height=\"48\" fill=\"#21E09B\"/><text x=\"2\" y=\"24\">" +
           kMarkerWord + "</text></svg>";
}

// An SVG picture that draws the file `url` names.
QByteArray svgDrawing(const QString& url) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"320\" height=\"200\"><image x=\"0\" y=\"0\" width=\"320\" height=\"200\" "
           "xlink:href=\"" +
           url.toUtf8() + "\"/></svg>";
}

QString filledShape(const QString& pictureId) {
    return uR"x(<p:sp><p:nvSpPr><p:cNvPr id="904" name="Filled 1"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="1828800" cy="1371600"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:blipFill><a:blip r:link="%1"/><a:stretch><a:fillRect/></a:stretch></a:blipFill></p:spPr></p:sp>)x"_s
        .arg(pictureId);
}

// The fixture deck's parts turned against a file outside it, as `kind` says; `url` names the
// file.
Parts hostileParts(Parts parts, const QString& kind, const QString& url) {
    const PictureSlide at = findPictureSlide(parts);
    if (kind == u"fill"_s) {
        addRelationship(parts, at, u"rIdLinkedFill"_s, u"image"_s, url);
        addShape(parts, at, filledShape(u"rIdLinkedFill"_s));
    } else if (kind == u"svg"_s) {
        // The slide's picture becomes an SVG drawing that names the file.
        QByteArray& rels = parts[at.rels];
        const QRegularExpression own(u"(<Relationship Id=\""_s + at.pictureId +
                                     u"\" Type=\"[^\"]*/image\" Target=\")[^\"]+(\")"_s);
        rels = QString::fromUtf8(rels).replace(own, u"\\1../media/drawing.svg\\2"_s).toUtf8();
        parts[u"ppt/media/drawing.svg"_s] = svgDrawing(url);
        QByteArray& types = parts[u"[Content_Types].xml"_s];
        types.insert(types.indexOf("<Default "),
                     "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>");
    } else if (kind == u"theme"_s) {
        for (auto& [name, data] : parts)
            if (name.startsWith(u"ppt/slideMasters/_rels/"_s))
                data = QString::fromUtf8(data)
                           .replace(QRegularExpression(uR"x(Target="\.\./theme/theme\d+\.xml")x"_s),
                                    u"Target=\"%1\" TargetMode=\"External\""_s.arg(url))
                           .toUtf8();
    } else {
        return linkedParts(parts, kind, url);
    }
    return parts;
}

} // namespace

// Runs `work` on a thread and waits at most a minute for it; when it overruns, `unblock` makes it
// return. False when it overran.
template <class F> bool endsWithinAMinute(F&& work, const std::function<void()>& unblock) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 60000)
        QThread::msleep(50);
    const bool inTime = done;
    if (!inTime)
        unblock();
    worker.join();
    return inTime;
}

// Running ghostscript processes that work on files of the engines' profile slots under `root`.
QStringList helpersOf(const QString& root) {
    QStringList found;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        const QByteArray cmdline = readAll(u"/proc/"_s + entry + u"/cmdline"_s);
        if (readAll(u"/proc/"_s + entry + u"/comm"_s).trimmed() == "gs" &&
            cmdline.contains(QFile::encodeName(root)) && processRuns(entry.toLongLong()))
            found << entry;
    }
    return found;
}

class TestUntrusted : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    Listener m_listener;
    Parts m_parts;     // the fixture deck's package
    QString m_deck;    // the fixture deck
    QString m_runaway; // a deck whose one text run makes the engine grow
    QString m_runtime; // the per-user record orvalis-convert looks in

    // The fixture deck carrying the marker: its word in the first slide, its picture in place of
    // the deck's own; stored uncompressed, so that a copy of it shows the word.
    Parts markerDeck() const {
        Parts parts = m_parts;
        QByteArray& slide = parts[u"ppt/slides/slide1.xml"_s];
        slide.insert(slide.indexOf("<a:t>") + 5, kMarkerWord + ' ');
        for (auto& [name, data] : parts)
            if (name.startsWith(u"ppt/media/"_s) && name.endsWith(u".png"_s))
                data = markerPng();
        return parts;
    }

    // The marker files in `folder`: a picture, an SVG drawing, a text, a theme, a deck.
    void writeMarkers(const QString& folder) const {
        QVERIFY(writeFile(folder + u"/marker.png"_s, markerPng()));
        QVERIFY(writeFile(folder + u"/marker.svg"_s, markerSvg()));
        QVERIFY(writeFile(folder + u"/marker.txt"_s, kMarkerWord + '\n'));
        QByteArray theme;
        for (const auto& [name, data] : m_parts)
            if (name.startsWith(u"ppt/theme/theme"_s))
                theme = data;
        // Every colour of the theme becomes the marker's, and its name the marker word.
        static const QRegularExpression colour(u"<a:srgbClr val=\"[0-9A-Fa-f]{6}\""_s);
        static const QRegularExpression name(u"<a:theme ([^>]*)name=\"[^\"]*\""_s);
        theme = QString::fromUtf8(theme)
                    .replace(colour, u"<a:srgbClr val=\"21E09B\""_s)
                    .replace(name,
                             u"<a:theme \\1name=\""_s + QString::fromLatin1(kMarkerWord) + u"\""_s)
                    .toUtf8();
        QVERIFY(writeFile(folder + u"/theme.xml"_s, theme));
        mkdeck::writePackage(markerDeck(), folder + u"/marker.pptx"_s);
    }

    static void drawAsPdf(const QString& ppt, const QString& pdf) {
        EnginePool pool(testEngineOptions());
        const std::shared_ptr<Engine> engine = pool.start();
        const LoadedPresentation result = openPresentation(*engine, ppt);
        savePresentation(*engine, result, pdf);
        closeDocument(*engine, result.document);
    }

    // Neither the marker's bytes (inflated streams too) nor its colour in a drawing of the
    // result `ppt`; a failed check says which.
    QString markerIn(const QString& ppt, const QString& scratch) {
        if (containsMarker(readAll(ppt), kMarkerWord))
            return u"the result holds the marker's bytes"_s;
        const QString pdf = scratch + u"/result.pdf"_s;
        drawAsPdf(ppt, pdf);
        const int pixels = pixelsOfColour(pdf, kMarkerColour, scratch + u"/pages"_s);
        if (pixels < 0)
            return u"the result could not be drawn"_s;
        if (pixels > 0)
            return u"a drawing of the result shows the marker's colour (%1 pixels)"_s.arg(pixels);
        return {};
    }

    struct Run {
        int exitCode = -1;
        QString err;
    };

    // Runs orvalis-convert with `arguments`, behind the command `wrapper` when one is given.
    Run runConvert(QStringList wrapper, const QStringList& arguments) {
        const QString program = qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/orvalis-convert"_s;
        if (wrapper.isEmpty())
            wrapper << program;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        const QString command = wrapper.takeFirst();
        p.start(command, wrapper + arguments);
        Run r;
        if (!p.waitForFinished(300000)) {
            r.err = u"orvalis-convert did not finish within 5 minutes"_s;
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    QString url(const QString& scheme, const QString& name) const {
        return u"%1://127.0.0.1:%2/%3"_s.arg(scheme).arg(m_listener.port()).arg(name);
    }

    // The connections counted so far, once anything the engine may have started has had a
    // moment to arrive.
    int connectionsAfterSettling() {
        QTest::qWait(300);
        return m_listener.connections();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_listener.port() != 0);
        m_runtime = makePrivateFolder(m_dir, u"runtime"_s);
        EnginePool pool(testEngineOptions());
        const std::shared_ptr<Engine> engine = pool.start();
        m_deck = makeFolder(m_dir, u"fixtures"_s) + u"/deck.pptx"_s;
        mkdeck::buildDeck(*engine, fixtureDeckDescription(), m_deck);
        m_parts = mkdeck::readPackage(*engine, m_deck);
        QVERIFY(!findPictureSlide(m_parts).pictureId.isEmpty());

        // One run of 160 MB of text: the engine takes it as UTF-16 and lays it out, hundreds of
        // megabytes, from a file of a few hundred kilobytes.
        Parts runaway = m_parts;
        QByteArray& slide = runaway[u"ppt/slides/slide1.xml"_s];
        const qsizetype at = slide.indexOf("<a:t>");
        QVERIFY(at > 0);
        slide.insert(at + 5, QByteArray(160 << 20, 'w'));
        m_runaway = makeFolder(m_dir, u"fixtures"_s) + u"/runaway.pptx"_s;
        mkdeck::writePackage(runaway, m_runaway, mkdeck::ZipWriter::Method::Deflated);
        QVERIFY(QFileInfo(m_runaway).size() < 2 << 20);
    }

    void cleanupTestCase() {
        // Nothing arrived late either, from any engine of any test here.
        QCOMPARE(connectionsAfterSettling(), 0);
    }

    void theEngineHasNoNetwork() {
        if (!networkIsolationWorks())
            QSKIP("this system lets no process leave the host's network; the README says so");
        EnginePool pool(testEngineOptions());
        const std::shared_ptr<Engine> engine = pool.start();
        const QByteArray ours = networkNamespaceOf(QCoreApplication::applicationPid());
        const QByteArray its = networkNamespaceOf(engine->pid());
        QVERIFY(ours.startsWith("net:["));
        QVERIFY2(its.startsWith("net:[") && its != ours, its.constData());
    }

    void linkedContentIsNeverFetched_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("picture over http") << u"picture"_s << u"http"_s;
        QTest::newRow("picture over https") << u"picture"_s << u"https"_s;
        QTest::newRow("picture over ftp") << u"picture"_s << u"ftp"_s;
        QTest::newRow("picture over WebDAV") << u"picture"_s << u"vnd.sun.star.webdav"_s;
        QTest::newRow("video over http") << u"video"_s << u"http"_s;
        QTest::newRow("audio over http") << u"audio"_s << u"http"_s;
        QTest::newRow("OLE object over http") << u"object"_s << u"http"_s;
    }
    void linkedContentIsNeverFetched() {
        QFETCH(QString, kind);
        QFETCH(QString, scheme);
        const QString where =
            makeFolder(m_dir, u"linked/"_s + QString::fromLatin1(QTest::currentDataTag()));
        const QString source = where + u"/deck.pptx"_s;
        const QString link = url(scheme, u"tracker/"_s + kind);
        mkdeck::writePackage(linkedParts(m_parts, kind, link), source);
        QVERIFY(readAll(source).contains(link.toUtf8()));

        const int before = m_listener.connections();
        EngineAutomation automation(testEngineOptions());
        ScriptedInteraction ui;
        const FixedOutputOptions options(true, false, where);
        const FileOutcome outcome = convertFile(automation, ui, nullptr, options, source);
        QCOMPARE(connectionsAfterSettling() - before, 0);
        // The deck converted, or failed alone with a reason a person can act on.
        if (outcome.converted())
            QVERIFY(OleFile::load(where + u"/deck.ppt"_s));
        else
            QVERIFY2(outcome.reason().startsWith(u"Cannot open "_s + source + u": "_s),
                     qPrintable(outcome.reason()));
    }

    void theCommandLineFetchesNothing() {
        // Every linked deck in one run of the installed-alike program, as a user would run it.
        const QString in = makeFolder(m_dir, u"command/in"_s);
        const QString out = makeFolder(m_dir, u"command/out"_s);
        const QStringList kinds{u"picture"_s, u"video"_s, u"audio"_s, u"object"_s};
        for (const QString& kind : kinds)
            mkdeck::writePackage(linkedParts(m_parts, kind, url(u"http"_s, kind)),
                                 in + u"/"_s + kind + u".pptx"_s);
        const int before = m_listener.connections();
        const Run r = runConvert({}, {u"--out"_s, out, in});
        QCOMPARE(connectionsAfterSettling() - before, 0);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Where the engine runs without network, the program has nothing to warn about.
        QCOMPARE(r.err.contains(u"network"_s), !networkIsolationWorks());
        QCOMPARE(folderListing(out).size(), kinds.size());
    }

    void aSystemThatRefusesIsToldAndStillConverts() {
        // A user namespace in which this user may make no further one and holds no rights: as
        // on systems that restrict unprivileged namespaces.
        const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        if (unshare.isEmpty() || setpriv.isEmpty() || !networkIsolationWorks())
            QSKIP("needs unshare, setpriv and a system that allows user namespaces");
        const QString out = makeFolder(m_dir, u"refused"_s);
        const QString program = qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/orvalis-convert"_s;
        const Run r = runConvert({unshare, u"-Ur"_s, u"sh"_s, u"-c"_s,
                                  u"echo 0 > /proc/sys/user/max_user_namespaces && exec \"$0\" "_s
                                  u"--bounding-set=-all --inh-caps=-all \"$@\""_s,
                                  setpriv, program},
                                 {u"--out"_s, out, m_deck});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err.count(u"orvalis-convert: note: this system does not let the engine run "
                             "without network access; only LibreOffice's own blocking of links "
                             "protects this run\n"_s),
                 1);
        QCOMPARE(r.err.count(u"orvalis-convert: note: this system does not let the engine run "
                             "apart from your files; only its own cutting of links protects this "
                             "run\n"_s),
                 1);
        QVERIFY(OleFile::load(out + u"/deck.ppt"_s));
    }

    void theMarkerChecksSeeTheMarker() {
        // The same deck with the marker inside it: both checks must find it there.
        const QString folder = makeFolder(m_dir, u"control"_s);
        writeMarkers(folder);
        EngineAutomation automation(testEngineOptions());
        ScriptedInteraction ui;
        const FileOutcome outcome =
            convertFile(automation, ui, nullptr, FixedOutputOptions(true, false, folder),
                        folder + u"/marker.pptx"_s);
        QVERIFY2(outcome.converted(), qPrintable(outcome.reason()));
        const QString ppt = folder + u"/marker.ppt"_s;
        QVERIFY(containsMarker(readAll(ppt), kMarkerWord));
        QVERIFY(containsMarker(readAll(folder + u"/marker.pptx"_s), kMarkerWord));
        const QString pdf = folder + u"/marker.pdf"_s;
        drawAsPdf(ppt, pdf);
        QVERIFY(pixelsOfColour(pdf, kMarkerColour, folder + u"/pages"_s) > 0);
    }

    void noFileOfTheUsersReachesAResult_data() {
        QTest::addColumn<QString>("kind");
        // %1: the markers' folder as a file: URL, %2 as a path.
        QTest::addColumn<QString>("target");
        // Whether the engine's own layer holds with the view of its own switched off (an SVG
        // picture is drawn with what it names: only the view keeps that out).
        QTest::addColumn<bool>("isolated");
        const struct {
            const char* name;
            const char* kind;
            const char* target;
            bool holdsAlone;
        } cases[] = {
            {"linked object, neighbour deck", "object", "customer-b.pptx", true},
            {"linked object, ../ deck", "object", "../secret/deck.pptx", true},
            {"linked object, file: picture", "object", "%1/marker.png", true},
            {"linked object, file: text", "object", "%1/marker.txt", true},
            {"linked picture, file:", "picture", "%1/marker.png", true},
            {"linked picture, path", "picture", "%2/marker.png", true},
            {"linked fill, file:", "fill", "%1/marker.png", true},
            {"SVG image of a PNG", "svg", "%1/marker.png", false},
            {"SVG image of an SVG", "svg", "%1/marker.svg", false},
            {"external theme", "theme", "%1/theme.xml", true},
        };
        for (const auto& c : cases) {
            for (const bool isolated : {true, false}) {
                if (!isolated && !c.holdsAlone)
                    continue;
                QTest::addRow("%s%s", c.name, isolated ? "" : ", engine's layer alone")
                    << QString::fromLatin1(c.kind) << QString::fromLatin1(c.target) << isolated;
            }
        }
    }
    void noFileOfTheUsersReachesAResult() {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(bool, isolated);
        if (isolated && !fileIsolationWorks())
            QSKIP("this system refuses the engine a view of its own; the README says so");
        const QString root =
            makeFolder(m_dir, u"hostile/"_s + QString::fromLatin1(QTest::currentDataTag()));
        const QString markers = makeFolder(
            m_dir, u"hostile/"_s + QString::fromLatin1(QTest::currentDataTag()) + u"/markers"_s);
        writeMarkers(markers);
        const QString in = makeFolder(
            m_dir, u"hostile/"_s + QString::fromLatin1(QTest::currentDataTag()) + u"/in"_s);
        QVERIFY(QFile::copy(markers + u"/marker.pptx"_s, in + u"/customer-b.pptx"_s));
        QVERIFY(QFile::copy(markers + u"/marker.pptx"_s,
                            makeFolder(m_dir, u"hostile/"_s +
                                                  QString::fromLatin1(QTest::currentDataTag()) +
                                                  u"/secret"_s) +
                                u"/deck.pptx"_s));
        const QString source = in + u"/deck.pptx"_s;
        mkdeck::writePackage(
            hostileParts(m_parts, kind,
                         QString(target)
                             .replace(u"%1"_s, QUrl::fromLocalFile(markers).toString())
                             .replace(u"%2"_s, markers)),
            source);

        EngineOptions options = testEngineOptions();
        options.isolateFiles = isolated;
        EngineAutomation automation(options);
        ScriptedInteraction ui;
        const FileOutcome outcome =
            convertFile(automation, ui, nullptr, FixedOutputOptions(true, false, root), source);
        if (!outcome.converted()) {
            QVERIFY2(outcome.reason().startsWith(u"Cannot open "_s + source + u": "_s),
                     qPrintable(outcome.reason()));
            return;
        }
        const QString found = markerIn(root + u"/deck.ppt"_s, root);
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }

    void aRunawayDeckFailsAloneAtTheMemoryBound() {
        const QString out = makeFolder(m_dir, u"runaway/out"_s);
        const QString good = makeFolder(m_dir, u"runaway/in"_s) + u"/good.pptx"_s;
        QVERIFY(QFile::copy(m_deck, good));
        EngineOptions options = testEngineOptions();
        // Well above what the engine needs for the fixture deck, far below what the runaway
        // deck makes it take; the time limit stays far away, so only the bound can end it.
        options.callMemoryLimit = qint64(768) << 20;
        options.openLimit = std::chrono::seconds(600);
        auto openedIn = std::make_shared<QMap<QString, qint64>>();
        options.beforeCall = [openedIn](Engine& engine, const QString& call) {
            if (call.startsWith(u"Cannot open "_s))
                openedIn->insert(call.mid(12), engine.pid());
        };
        QElapsedTimer clock;
        {
            EngineAutomation automation(options);
            ScriptedInteraction ui;
            const FixedOutputOptions where(true, false, out);
            clock.start();
            FileOutcome runaway;
            // The test bounds its own wait: without the bound the open would run for minutes.
            if (!endsWithinAMinute(
                    [&] { runaway = convertFile(automation, ui, nullptr, where, m_runaway); },
                    [openedIn, this] {
                        for (const qint64 pid : processTree(openedIn->value(m_runaway)))
                            ::kill(pid_t(pid), SIGKILL);
                    }))
                QFAIL("the runaway deck was not stopped within a minute: the memory bound is gone");
            qInfo("the runaway deck failed after %.1f s", double(clock.elapsed()) / 1000);
            QCOMPARE(runaway.reason(), u"Cannot open "_s + m_runaway +
                                           u": the deck needs more memory than allowed "
                                           "(0.75 GiB)"_s);
            const FileOutcome next = convertFile(automation, ui, nullptr, where, good);
            QVERIFY2(next.converted(), qPrintable(next.reason()));
        }
        QCOMPARE(folderListing(out), QStringList{u"good.ppt"_s});
        QVERIFY(OleFile::load(out + u"/good.ppt"_s));
        QVERIFY(openedIn->value(good) != openedIn->value(m_runaway));
        QVERIFY(!processRuns(openedIn->value(m_runaway)));
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    void aRootRunLocksNobodyOutAndAnOrdinaryUserConverts() {
        // LibreOffice's shared extension cache, empty as on a machine where no office ran yet:
        // an empty folder over it in a mount namespace of the test's own.
        const QString cache = u"/var/spool/libreoffice/uno_packages/cache"_s;
        const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        if (!runningAsRoot() || unshare.isEmpty() || setpriv.isEmpty() || !QFileInfo(cache).isDir())
            QSKIP("needs root, unshare, setpriv and LibreOffice's shared extension cache");
        // A folder the ordinary user can reach, and a home of its own.
        QTemporaryDir shared;
        QVERIFY(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther));
        const QString deck = shared.filePath(u"deck.pptx"_s);
        QVERIFY(QFile::copy(m_deck, deck));
        QVERIFY(QFile::setPermissions(deck, QFile::ReadOwner | QFile::ReadOther));
        const QString home = shared.filePath(u"home"_s);
        QStringList outs;
        for (const QString& name : {u"as-root"_s, u"as-user"_s, u"as-user-broken"_s}) {
            outs << shared.filePath(name);
            QVERIFY(QDir().mkpath(outs.last()));
        }
        QVERIFY(QDir().mkpath(home));
        const QStringList theirs = QStringList(outs) << home;
        for (const QString& folder : theirs)
            QVERIFY2(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0,
                     qPrintable(folder + u": "_s + QString::fromLocal8Bit(std::strerror(errno))));
        const QString listing = shared.filePath(u"cache-after-root"_s);
        const QString told = shared.filePath(u"told-on-a-broken-machine"_s);
        const QString program = qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/orvalis-convert"_s;
        const QString asUser = setpriv + u" --reuid=65534 --regid=65534 --clear-groups env "_s +
                               u"HOME=\"$6\" XDG_CACHE_HOME=\"$6/cache\" "_s +
                               u"XDG_CONFIG_HOME=\"$6/config\" XDG_RUNTIME_DIR=\"$6/runtime\" "_s;
        // Root with the tightest umask first, then the ordinary user; then the user again on a
        // machine a root run of an older engine broke (the cache's folder only root may enter).
        const QString script =
            u"set -e; mount -t tmpfs -o mode=0755 orvalis-test \"$1\"; umask 077; "_s
            u"\"$2\" -o \"$4\" \"$3\"; ls -A \"$1\" > \"$7\"; umask 022; mkdir -m 700 \"$6/runtime\"; "_s
            u"chown 65534:65534 \"$6/runtime\"; "_s +
            asUser + u"\"$2\" -o \"$5\" \"$3\"; mkdir -m 700 \"$1/uno_packages\"; "_s + asUser +
            u"\"$2\" -o \"$8\" \"$3\" 2> \"$9\""_s;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        p.setProcessEnvironment(env);
        p.start(unshare, {u"-m"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, cache, program, deck, outs[0],
                          outs[1], home, listing, outs[2], told});
        QVERIFY2(p.waitForFinished(240000), "the runs did not end within 4 minutes");
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        QCOMPARE(readAll(listing), QByteArray()); // nothing made in the shared cache
        for (const QString& out : outs)
            QVERIFY2(OleFile::load(out + u"/deck.ppt"_s), qPrintable(out));
        // The ordinary user's results are the user's.
        QCOMPARE(QFileInfo(outs[1] + u"/deck.ppt"_s).ownerId(), 65534u);
        // On the broken machine the user's engine still converts, and the user is told what is
        // broken and how to mend it.
        const QString real = QFileInfo(cache).canonicalFilePath();
        QCOMPARE(sharedExtensionCache(u"/usr/lib/libreoffice/program"_s), real);
        QVERIFY2(readAll(told).contains(
                     u"orvalis-convert: note: LibreOffice's shared extension cache %1 is closed to "
                     "all but its owner (%1/uno_packages), as a run as root under a strict umask "
                     "leaves it, and no LibreOffice of another user starts; mend it with: sudo "
                     "chmod -R a+rX %1\n"_s.arg(real)
                         .toUtf8()),
                 readAll(told).constData());
        // Root is not locked out of it.
        QCOMPARE(sharedExtensionCacheProblem(real), QString());
    }

    void theWindowConvertsForAnOrdinaryUser() {
        // The window's own conversion test, run by an ordinary user with a home of its own.
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        const QString window =
            qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/tst_convertwindow"_s;
        if (!runningAsRoot() || setpriv.isEmpty() || !QFileInfo::exists(window))
            QSKIP("needs root, setpriv and the window's conversion test");
        QTemporaryDir shared;
        QVERIFY(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther));
        const QString home = shared.filePath(u"home"_s);
        QVERIFY(QDir().mkpath(home + u"/runtime"_s));
        QVERIFY(QFile::setPermissions(home + u"/runtime"_s,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        for (const QString& folder : {home, home + u"/runtime"_s})
            QVERIFY2(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0,
                     qPrintable(folder + u": "_s + QString::fromLocal8Bit(std::strerror(errno))));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        env.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
        env.insert(u"TMPDIR"_s, home);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home);
        p.start(setpriv, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, window,
                          u"convertsEveryDeckUnderEachOption:beside the originals"_s});
        QVERIFY2(p.waitForFinished(240000), "the window's test did not end within 4 minutes");
        const QString output = QString::fromLocal8Bit(p.readAllStandardOutput());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(u"PASS   : TestConvertWindow::convertsEveryDeckUnderEachOption"_s),
                 qPrintable(output));
    }

    void aRunawayHelperIsBoundWithItsEngine() {
        // The slide's picture becomes an EPS whose PostScript takes about 4 GB: the engine hands
        // it to ghostscript to draw, which grows while the engine stays small.
        Parts parts = m_parts;
        const PictureSlide at = findPictureSlide(parts);
        QByteArray& rels = parts[at.rels];
        const QRegularExpression own(u"(<Relationship Id=\""_s + at.pictureId +
                                     u"\" Type=\"[^\"]*/image\" Target=\")[^\"]+(\")"_s);
        rels = QString::fromUtf8(rels).replace(own, u"\\1../media/drawing.eps\\2"_s).toUtf8();
        parts[u"ppt/media/drawing.eps"_s] = "%!PS-Adobe-3.0 EPSF-3.0\n"
                                            "%%BoundingBox: 0 0 320 200\n"
                                            "%%EndComments\n"
                                            "/big 60000 array def\n"
                                            "0 1 59999 { big exch 65535 string put } for\n"
                                            "0 0 moveto 320 200 lineto stroke\n"
                                            "showpage\n"
                                            "%%EOF\n";
        QByteArray& types = parts[u"[Content_Types].xml"_s];
        types.insert(types.indexOf("<Default "),
                     "<Default Extension=\"eps\" ContentType=\"image/x-eps\"/>");
        const QString in = makeFolder(m_dir, u"helper/in"_s);
        const QString out = makeFolder(m_dir, u"helper/out"_s);
        const QString eps = in + u"/drawing.pptx"_s;
        mkdeck::writePackage(parts, eps);
        const QString good = in + u"/good.pptx"_s;
        QVERIFY(QFile::copy(m_deck, good));

        EngineOptions options = testEngineOptions();
        options.callMemoryLimit = qint64(768) << 20;
        // Only the bound can end the open in time; the test's own wait below is shorter.
        options.openLimit = std::chrono::seconds(600);
        auto engines = std::make_shared<QList<qint64>>();
        options.beforeCall = [engines](Engine& engine, const QString&) {
            if (!engines->contains(engine.pid()))
                engines->append(engine.pid());
        };
        EngineAutomation automation(options);
        ScriptedInteraction ui;
        const FixedOutputOptions where(true, false, out);
        FileOutcome runaway;
        std::thread worker([&] { runaway = convertFile(automation, ui, nullptr, where, eps); });
        QElapsedTimer clock;
        clock.start();
        while (!engines->isEmpty() ? processRuns(engines->first()) : clock.elapsed() < 60000) {
            if (clock.elapsed() > 60000) {
                // The bound is gone: end it here rather than wait for the open's limit.
                for (const qint64 pid : processTree(engines->first()))
                    ::kill(pid_t(pid), SIGKILL);
                worker.join();
                QFAIL("the engine and its helper were not stopped within a minute: the memory "
                      "bound does not cover the engine's helpers");
            }
            QThread::msleep(100);
        }
        worker.join();
        QCOMPARE(runaway.reason(), u"Cannot open "_s + eps +
                                       u": the deck needs more memory than allowed (0.75 GiB)"_s);
        // No helper of the engine stays behind.
        QTRY_COMPARE_WITH_TIMEOUT(helpersOf(testEngineOptions().profileRoot), QStringList(), 5000);
        const FileOutcome next = convertFile(automation, ui, nullptr, where, good);
        QVERIFY2(next.converted(), qPrintable(next.reason()));
        QCOMPARE(folderListing(out), QStringList{u"good.ppt"_s});
    }
};

QTEST_GUILESS_MAIN(TestUntrusted)
#include "tst_untrusted.moc"
