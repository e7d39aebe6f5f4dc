// Which private save folders a save sweeps away: those of dead processes of this host at once,
// those of other hosts, PID namespaces and older versions only once plainly abandoned, as their
// processes cannot be asked.
#include "engine/SaveFolder.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

// A process number that no process has: one of ours that has ended and been reaped.
qint64 deadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

void setTimes(const QString& path, time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

class TestSaveFolder : public QObject {
    Q_OBJECT
private slots:
    // The name tells the owner; the folder goes with its owner's object.
    void nameCarriesHostBootAndNamespace() {
        QTemporaryDir dir;
        const SaveFolderOwner self = SaveFolderOwner::self();
        QVERIFY(!self.host.isEmpty() && !self.host.contains(u'-'));
        QCOMPARE(self.boot.size(), 32);
        QVERIFY(self.pidSpace != u"0"_s);
        QCOMPARE(self.pid, QCoreApplication::applicationPid());
        QString path;
        {
            const SaveFolder folder(dir.path());
            QVERIFY(folder.isValid());
            path = folder.path();
            QVERIFY(QFileInfo(path).fileName().startsWith(self.folderPrefix() + u'-'));
            QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
            QVERIFY(writeFile(path + u"/partial.ppt"_s, "half"));
            // Our own, alive: never swept, however old.
            setTimes(path, std::time(nullptr) - 3 * 24 * 3600);
            removeDeadSaveFolders(dir.path());
            QVERIFY(QFileInfo::exists(path + u"/partial.ppt"_s));
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    void sweep_data() {
        QTest::addColumn<QString>("owner"); // which part of the name differs from this process's
        QTest::addColumn<int>("ageHours");  // since the folder and what is in it were touched
        QTest::addColumn<bool>("swept");
        QTest::newRow("this host, process ended") << u"dead"_s << 0 << true;
        QTest::newRow("this host, process runs") << u"alive"_s << 0 << false;
        QTest::newRow("another host, fresh") << u"host"_s << 0 << false;
        QTest::newRow("another host, an hour") << u"host"_s << 1 << false;
        QTest::newRow("another host, two days") << u"host"_s << 48 << true;
        QTest::newRow("another boot of this host, fresh") << u"boot"_s << 0 << false;
        QTest::newRow("another boot, two days") << u"boot"_s << 48 << true;
        QTest::newRow("another PID namespace, fresh") << u"namespace"_s << 0 << false;
        QTest::newRow("another PID namespace, two days") << u"namespace"_s << 48 << true;
        QTest::newRow("an older version's, fresh") << u"pid only"_s << 0 << false;
        QTest::newRow("an older version's, two days") << u"pid only"_s << 48 << true;
        // The folder is old, but the engine is still writing in it.
        QTest::newRow("another host, old folder, fresh file") << u"host, writing"_s << 48 << false;
        QTest::newRow("not named by us") << u"foreign"_s << 48 << false;
    }
    void sweep() {
        QFETCH(QString, owner);
        QFETCH(int, ageHours);
        QFETCH(bool, swept);
        QTemporaryDir dir;
        SaveFolderOwner o = SaveFolderOwner::self();
        o.pid = owner == u"alive"_s ? QCoreApplication::applicationPid() : deadPid();
        if (owner.startsWith(u"host"_s))
            o.host = u"other.host_name"_s;
        else if (owner == u"boot"_s)
            o.boot = QString(32, u'f') == o.boot ? QString(32, u'e') : QString(32, u'f');
        else if (owner == u"namespace"_s)
            o.pidSpace = QString::number(o.pidSpace.toULongLong() + 1);
        QString name = o.folderPrefix() + u"-Ab12Cd"_s;
        if (owner == u"pid only"_s)
            name = u".~orvalis-%1-Ab12Cd"_s.arg(o.pid);
        else if (owner == u"foreign"_s)
            name = u".~orvalis-notes"_s;
        const QString folder = dir.filePath(name);
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(writeFile(folder + u"/deck.ppt"_s, "partial"));
        const time_t then = std::time(nullptr) - ageHours * 3600;
        setTimes(folder + u"/deck.ppt"_s, owner.endsWith(u"writing"_s) ? std::time(nullptr) : then);
        setTimes(folder, then);
        // Whatever else is in the folder stays.
        QVERIFY(writeFile(dir.filePath(u"deck.ppt"_s), "a result"));

        removeDeadSaveFolders(dir.path());
        QCOMPARE(!QFileInfo::exists(folder), swept);
        QVERIFY(QFileInfo::exists(dir.filePath(u"deck.ppt"_s)));
    }
};

QTEST_GUILESS_MAIN(TestSaveFolder)
#include "tst_savefolder.moc"
