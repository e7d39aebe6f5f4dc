/*
 * Tests the icon and cursor file reader and writer. The two shipped files are checked byte by byte
 * against the icon directory and bitmap header layout and then loaded. Images encoded with
 * encodeIconFile must load back pixel for pixel with their hotspot, and a multi-image icon must be
 * readable by Qt's own ico reader. Bad or missing files must raise RunError with the expected
 * numbers. The little-endian helpers read fields straight out of the raw bytes.
 */
#include "base/RunError.h"
#include "support/TestEnvironment.h"
#include "window/IconFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

QString shipped(const QString& name) {
    return qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + QLatin1Char('/') + name;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty array, which the size check then reports together with the
    // path.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int word(const QByteArray& b, int at) {
    // Reads two little-endian bytes at `at`; the caller must keep at + 2 within b.
    return qFromLittleEndian<quint16>(b.constData() + at);
}

int dword(const QByteArray& b, int at) {
    // Reads four little-endian bytes at `at`; the caller must keep at + 4 within b.
    return int(qFromLittleEndian<quint32>(b.constData() + at));
}

QImage sample(int size) {
    // The sample has a solid top-left quarter, one opaque pixel in the bottom-right corner and
    // everything else transparent, so both colour and transparency must survive a round trip. For
    // example, size 20 fills x and y from 0 to 9 and sets (19, 19).
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < size / 2; ++y)
        for (int x = 0; x < size / 2; ++x)
            img.setPixel(x, y, qRgba(200, 30, 40, 255));
    img.setPixel(size - 1, size - 1, qRgba(10, 200, 90, 255));
    return img;
}

} // namespace

class TestIconFile : public QObject {
    Q_OBJECT
private slots:
    void shippedFilesAreRealCursorAndIconFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QPoint>("hotspot");
        QTest::newRow("HAND-M.CUR") << "HAND-M.CUR" << 2 << QPoint(12, 1);
        QTest::newRow("drag.ico") << "drag.ico" << 1 << QPoint(16, 16);
    }
    void shippedFilesAreRealCursorAndIconFiles() {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QPoint, hotspot);
        const QByteArray bytes = readAll(shipped(name));
        // At least 22 bytes are needed, the 6-byte directory plus one 16-byte entry, before any
        // field is read.
        QVERIFY2(bytes.size() > 22, qPrintable(shipped(name)));
        // ICONDIR: reserved 0, type, one image; the entry: 32 x 32, then hotspot or planes.
        QCOMPARE(word(bytes, 0), 0);
        QCOMPARE(word(bytes, 2), type);
        QCOMPARE(word(bytes, 4), 1);
        QCOMPARE(int(quint8(bytes[6])), 32);
        QCOMPARE(int(quint8(bytes[7])), 32);
        // In the entry, bytes 14 to 17 hold the image data size and bytes 18 to 21 its offset; the
        // size must cover everything from the offset to the end, so the file holds this one image
        // only.
        const int offset = dword(bytes, 18);
        QCOMPARE(dword(bytes, 14), bytes.size() - offset);
        // BITMAPINFOHEADER: 32 bits per pixel, height doubled for the AND mask, which follows
        // the 32 x 32 x 4 colour bytes.
        QCOMPARE(dword(bytes, offset), 40);
        QCOMPARE(dword(bytes, offset + 8), 64);
        QCOMPARE(word(bytes, offset + 14), 32);
        // The 40-byte header, 4096 colour bytes and 128 mask bytes (32 rows of 32 bits, 4 bytes
        // each) give 4264 bytes.
        QCOMPARE(bytes.size() - offset, 40 + 32 * 32 * 4 + 32 * 4);

        const IconImage loaded = loadIconFile(shipped(name));
        QCOMPARE(loaded.image.size(), QSize(32, 32));
        // For the icon the expected hotspot is its centre, 16,16.
        QCOMPARE(loaded.hotspot, hotspot);
        // Something is drawn, and the corner is clear.
        QCOMPARE(qAlpha(loaded.image.pixel(0, 31)), 0);
        QVERIFY(qAlpha(loaded.image.pixel(hotspot.x(), hotspot.y() + 1)) > 0);
    }

    void encodedImagesComeBackAsDrawn_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QPoint>("hotspot");
        QTest::newRow("cursor 32") << 2 << 32 << QPoint(3, 30);
        QTest::newRow("cursor 48") << 2 << 48 << QPoint(0, 0);
        QTest::newRow("icon 16") << 1 << 16 << QPoint(8, 8);
        // At 20 pixels a mask row is 20 bits, which take 3 bytes padded to 4, so the reader must
        // skip the padding at the end of each row.
        QTest::newRow("icon 20, mask rows padded") << 1 << 20 << QPoint(10, 10);
    }
    void encodedImagesComeBackAsDrawn() {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QPoint, hotspot);
        QTemporaryDir dir;
        // The name ends in .cur for both types, so the icon rows show that the loader accepts
        // either type, whatever the extension.
        const QString path = dir.filePath(u"x.cur"_s);
        QVERIFY(
            test::writeFile(path, encodeIconFile(IconFileType(type), {{sample(size), hotspot}})));
        const IconImage back = loadIconFile(path);
        QCOMPARE(back.hotspot, hotspot);
        // Converting to ARGB32 makes the comparison about pixels only, whatever format the loader
        // returns.
        QCOMPARE(back.image.convertToFormat(QImage::Format_ARGB32), sample(size));
    }

    void severalImagesInOneIcon() {
        const QByteArray bytes = encodeIconFile(
            IconFileType::Icon, {{sample(16), {}}, {sample(32), {}}, {sample(48), {}}});
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // The encoded bytes are read with Qt's own ico plugin rather than loadIconFile, so the
        // file must be readable beyond the program's own loader.
        QImageReader reader(&buffer, "ico");
        QCOMPARE(reader.imageCount(), 3);
        QList<int> sizes;
        // The do-while reads the current image before moving on; the widths must come back in the
        // order they were encoded.
        do {
            sizes << reader.read().width();
        } while (reader.jumpToNextImage());
        QCOMPARE(sizes, (QList<int>{16, 32, 48}));
    }

    void notAPicture_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The broken inputs derive from a valid one-image cursor, so each row breaks one thing.
        const QByteArray good = encodeIconFile(IconFileType::Cursor, {{sample(32), {1, 1}}});
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("just some text, long enough to have a header");
        // The 6-byte directory and 16-byte entry, with no image data behind them.
        QTest::newRow("header only") << good.left(22);
        // Byte 2 is the low byte of the type field, so the layout stays valid while the type
        // becomes 3.
        QTest::newRow("type 3") << QByteArray(good).replace(2, 1, "\x03");
        // Eight PNG signature bytes placed before a valid cursor shift every field.
        QTest::newRow("PNG under the name") << QByteArray("\x89PNG\r\n\x1a\n", 8) + good;
    }
    void notAPicture() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        // The file is named like the shipped cursor; the error description must contain this path.
        const QString path = dir.filePath(u"HAND-M.CUR"_s);
        QVERIFY(test::writeFile(path, bytes));
        try {
            loadIconFile(path);
            QFAIL("no error raised");
        } catch (const RunError& e) {
            QCOMPARE(e.number(), 481);
            QVERIFY(e.description().contains(path));
        }
    }

    void unreadableFile() {
        QTemporaryDir dir;
        try {
            loadIconFile(dir.filePath(u"gone.ico"_s));
            QFAIL("no error raised");
        } catch (const RunError& e) {
            // The folder exists but the file does not, so it cannot be opened at all; this gives a
            // different number from bad content.
            QCOMPARE(e.number(), 75);
        }
    }
};

QTEST_GUILESS_MAIN(TestIconFile)
#include "tst_iconfile.moc"
