// Telling from a deck's package, before the engine opens it, whether it may name a place outside
// itself: a deck told "no" is not walked for links, so every doubt must answer "yes".
#include "engine/PackageLinks.h"
#include "mkdeck/ZipWriter.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;
using Method = mkdeck::ZipWriter::Method;

namespace {

// The smallest content-types part; the row that leaves it out must answer "yes", so its presence
// is part of what marks an Office Open XML package.
const QByteArray kContentTypes = R"(<?xml version="1.0"?><Types/>)";
const QByteArray kInternal =
    R"(<Relationships><Relationship Id="rId1" Target="../media/image1.png"/></Relationships>)";
const QByteArray kExternal =
    R"(<Relationships><Relationship Id="rId2" TargetMode="External" Target="file:///x.png"/></Relationships>)";
// The attribute name is in mixed case and the values are in single quotes, yet the row expects
// "yes", so the check cannot depend on exact case or on double quotes.
const QByteArray kExternalOddCase =
    R"(<Relationships><Relationship Id='rId2' targetMODE='External' Target='../s.pptx'/></Relationships>)";

} // namespace

class TestPackageLinks : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void answersYesUnlessSureOfNo_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("mayLink");
        // Builds a three-part package in memory; with withContentTypes false, [Content_Types].xml
        // is left out.
        auto zip = [](const QByteArray& slideRels, Method method, bool withContentTypes = true) {
            mkdeck::ZipWriter w;
            if (withContentTypes)
                w.add(u"[Content_Types].xml"_s, kContentTypes, method);
            w.add(u"ppt/slides/slide1.xml"_s, "<p:sld/>", method);
            w.add(u"ppt/slides/_rels/slide1.xml.rels"_s, slideRels, method);
            return w.finish();
        };
        // Only the internal-only rows expect "no", under both storage methods. The deflated
        // external row still expects "yes", so relationship parts are read after inflating, not
        // only as raw bytes.
        QTest::newRow("only internal parts, deflated") << zip(kInternal, Method::Deflated) << false;
        QTest::newRow("only internal parts, stored") << zip(kInternal, Method::Stored) << false;
        QTest::newRow("an external target, deflated") << zip(kExternal, Method::Deflated) << true;
        QTest::newRow("an external target, stored") << zip(kExternal, Method::Stored) << true;
        QTest::newRow("an external target in odd case and quotes")
            << zip(kExternalOddCase, Method::Deflated) << true;
        QTest::newRow("not an Office Open XML package")
            << zip(kInternal, Method::Deflated, false) << true;
        // It starts with a ZIP local-header signature but is junk after it: looking like ZIP is
        // not enough for a "no".
        QTest::newRow("not a ZIP package") << QByteArray("PK\3\4 not really") << true;
        QTest::newRow("empty") << QByteArray() << true;
        // Cut short, the central directory is gone: a reader cannot be sure of anything.
        QTest::newRow("cut short") << zip(kInternal, Method::Deflated).left(100) << true;
    }
    void answersYesUnlessSureOfNo() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, mayLink);
        // Each row writes its own file in the shared m_dir, named after its data tag.
        const QString path =
            m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".pptx"_s);
        QVERIFY(writeFile(path, bytes));
        QCOMPARE(packageMayLinkOutside(path), mayLink);
    }

    // A path with nothing at it cannot be checked, so it too must answer "yes".
    void aMissingFileMayLink() {
        QVERIFY(packageMayLinkOutside(m_dir.filePath(u"missing.pptx"_s)));
    }
};

QTEST_GUILESS_MAIN(TestPackageLinks)
#include "tst_packagelinks.moc"
