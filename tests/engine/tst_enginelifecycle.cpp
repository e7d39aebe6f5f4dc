// The life of engines behind the automation component: starting, finding, ending, time limits,
// engines of other processes, profiles and the per-user record.
#include "base/RunError.h"
#include "engine/Engine.h"
#include "engine/EngineAutomation.h"
#include "engine/EngineDocuments.h"
#include "engine/EnginePool.h"
#include "engine/EngineProfile.h"
#include "engine/EngineRecord.h"
#include "engine/SaveFolder.h"
#include "mkdeck/DeckBuilder.h"
#include "support/EngineFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace css = com::sun::star;

namespace {

// When this variable is set in the environment, main runs holdEngine instead of the tests; Holder
// sets it to "1" for the copy of this test program it starts, so one binary serves as both the
// test and the "other process".
const char* const kHolderVariable = "ORVALIS_TEST_ENGINE_HOLDER";
// With this set to "<deck>\n<target>", the holder saves the deck to the target over and over.
const char* const kSaveLoopVariable = "ORVALIS_TEST_SAVE_LOOP";

// Run as "another Orvalis process" by the tests: starts an engine, makes it visible, reports
// its process number and waits until its input closes.
int holdEngine(int argc, char* argv[]) {
    // The holder has its own Qt application object because main returns into holdEngine before the
    // test's application object is made.
    QCoreApplication app(argc, argv);
    EngineAutomation automation(testEngineOptions());
    // Made visible so that GetObject in the test process can find this application;
    // lastReferenceEndsAnApplicationNobodySees shows that an application nobody sees is not found.
    const auto application = automation.CreateObject(kPowerPointProgId);
    application->setVisible(true);
    const auto engine = EngineAutomation::engineOf(*application);
    // Prints "engine <pid> <pipe>", the three words Holder's constructor parses. The flush matters
    // because stdout is a pipe here and would otherwise stay buffered, leaving Holder waiting up
    // to its 60 s limit.
    std::printf("engine %lld %s\n", engine->pid(), qPrintable(engine->pipeName()));
    std::fflush(stdout);
    // The save loop runs only when the variable splits into exactly two parts, the deck and the
    // target. Any other value, including an unset one, gives a single part and skips it.
    if (const QStringList loop = qEnvironmentVariable(kSaveLoopVariable).split(QLatin1Char('\n'));
        loop.size() == 2) {
        // Blocks until Holder::go writes its line, so the test can set its watcher on the engine's
        // work folder before the first save. If input closes first, the holder exits with 1
        // without saving.
        char go[8];
        if (!std::fgets(go, sizeof go, stdin))
            return 1;
        // The loop never returns; the test kills this program in the middle of one of these saves,
        // and Holder's destructor kills it if it is still running.
        const auto presentation = application->Presentations()->Open(loop[0]);
        for (;;)
            presentation->SaveAs(loop[1]);
    }
    // Reads and discards lines until end of input; Holder::finish and Holder's destructor close
    // the write channel, which ends the loop and makes the program exit with 0.
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

// Waits up to `limit` for `pid` to end.
bool ends(qint64 pid, std::chrono::milliseconds limit = 10s) {
    // Polls every 20 ms. A process that is already gone gives true at once; e.g. with the default
    // 10 s, false comes after about 500 checks with the process still there.
    QElapsedTimer t;
    t.start();
    while (processRuns(pid)) {
        if (t.elapsed() > limit.count())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Gives the permission bits, set-id and sticky bits included, or -1 when stat fails; a private
// folder reads as 0700, which the tests compare against.
int fileMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Another process of the user holding an engine of its own.
class Holder {
public:
    // `saveLoop`: "<deck>\n<target>" to keep saving, see kSaveLoopVariable.
    explicit Holder(const QString& saveLoop = QString()) {
        // Starts this same test executable; kHolderVariable makes its main run holdEngine.
        m_process.setProgram(QCoreApplication::applicationFilePath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHolderVariable), QStringLiteral("1"));
        if (!saveLoop.isEmpty())
            env.insert(QString::fromLatin1(kSaveLoopVariable), saveLoop);
        m_process.setProcessEnvironment(env);
        // Only stderr is forwarded to the test's own stderr; stdout stays readable for the
        // "engine" line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // Waits up to 60 s for output. When nothing arrives, or the line is not "engine <pid>
        // <pipe>", m_enginePid stays 0 and m_pipeName empty, which is why the tests check
        // enginePid() > 0 first.
        if (m_process.waitForReadyRead(60000)) {
            const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
            if (words.size() == 3 && words[0] == "engine") {
                m_enginePid = words[1].toLongLong();
                m_pipeName = QString::fromLatin1(words[2]);
            }
        }
    }
    // Closing the child's input ends holdEngine's read loop. A child in the save loop never reads
    // again, so after 20 s it is killed, and the second wait collects it.
    ~Holder() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        m_process.waitForFinished();
    }
    qint64 enginePid() const { return m_enginePid; }
    const QString& pipeName() const { return m_pipeName; }
    // QProcess gives 0 here once the program is no longer running.
    qint64 pid() const { return m_process.processId(); }
    // Waits (bounded) until the program has ended, e.g. after it was killed.
    bool waitForEnd() { return m_process.waitForFinished(20000); }
    // Starts the save loop.
    void go() {
        // The line the save loop waits for; waiting for the bytes to be written makes sure it has
        // reached the child before go returns.
        m_process.write("go\n");
        m_process.waitForBytesWritten();
    }
    // Ends the holder the way a clean exit does.
    bool finish() {
        // Unlike the destructor it does not kill: false means the program was still running after
        // 20 s.
        m_process.closeWriteChannel();
        return m_process.waitForFinished(20000);
    }

private:
    QProcess m_process;
    // Stays 0 when the holder never reported its engine.
    qint64 m_enginePid = 0;
    QString m_pipeName;
};

// Where the runtime puts the socket of a pipe; an engine that is killed leaves it behind.
QString pipeSocket(const QString& pipeName) {
    // For example, effective uid 1000 and pipe "abc" give "/tmp/OSL_PIPE_1000_abc".
    return QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::geteuid()).arg(pipeName);
}

// Acts the moment the engine creates its own temporary file ("lu<...>.tmp") in `folder` or in a
// folder made there, that is in the middle of a save. Gives up after `limit`.
class OnEngineTempFile {
public:
    // The inotify descriptor is close-on-exec, so processes started while it is open do not
    // inherit it. m_folders maps each watch descriptor to its folder, so an event's bare name can
    // be turned into a full path.
    OnEngineTempFile(const QString& folder, std::function<void()> act,
                     std::chrono::milliseconds limit = 20s)
        : m_fd(::inotify_init1(IN_CLOEXEC)) {
        // Watched before the constructor returns: the save that follows cannot slip past.
        m_folders[::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE)] =
            folder;
        // The thread starts only after the first watch is set; it runs the act itself, on this
        // thread, once a file is seen.
        m_thread = std::thread([this, act = std::move(act), limit] { watch(act, limit); });
    }
    // Joining here means a destroyed watcher may still act before destruction finishes, at most
    // `limit` later.
    ~OnEngineTempFile() { wait(); }
    // Waits until it acted or gave up; the file it saw (empty when none).
    QString wait() {
        // Safe to call more than once: only the first call joins, and later calls return the same
        // path.
        if (m_thread.joinable())
            m_thread.join();
        return m_seen;
    }

private:
    // Polls in 100 ms slices so the time limit is checked even when no event arrives. Each event
    // in the buffer is a header followed by `len` bytes of name, and the offset is advanced before
    // any check so a skipped event cannot stall the loop.
    void watch(const std::function<void()>& act, std::chrono::milliseconds limit) {
        QElapsedTimer t;
        t.start();
        // Aligned for inotify_event so the records can be read in place through reinterpret_cast.
        alignas(inotify_event) char buffer[4096];
        while (m_seen.isEmpty() && t.elapsed() < limit.count()) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n && m_seen.isEmpty();) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
                i += ssize_t(sizeof(inotify_event) + e->len);
                // Events without a name are skipped; only created entries carry one.
                if (e->len == 0)
                    continue;
                const QString name = QFile::decodeName(e->name);
                // The watch descriptor finds the folder the event came from, so files in nested
                // folders get their full path.
                const QString path = m_folders[e->wd] + QLatin1Char('/') + name;
                if (e->mask & IN_ISDIR) {
                    // A new folder gets its own watch, so files created at any depth below the
                    // first folder are caught; the listing catches files created before that watch
                    // existed.
                    m_folders[::inotify_add_watch(m_fd, QFile::encodeName(path).constData(),
                                                  IN_CREATE)] = path;
                    // It may have been written in before the watch was set.
                    for (const QString& inside : QDir(path).entryList(QDir::Files | QDir::Hidden))
                        if (isEngineTemp(inside))
                            m_seen = path + QLatin1Char('/') + inside;
                } else if (isEngineTemp(name)) {
                    // The first match ends both loops, since both stop once m_seen is set.
                    m_seen = path;
                }
            }
        }
        // The act runs only after a file was seen; on timeout nothing is done and wait returns an
        // empty string.
        if (!m_seen.isEmpty())
            act();
        ::close(m_fd);
    }
    // For example, "lu12ab.tmp" matches, while "deck.tmp" and "lu.txt" do not.
    static bool isEngineTemp(const QString& name) {
        return name.startsWith(QLatin1String("lu")) && name.endsWith(QLatin1String(".tmp"));
    }

    // The inotify descriptor; it is read and closed on the watcher thread.
    int m_fd;
    // Watch descriptor to folder path, for the first folder and each folder made below it.
    std::map<int, QString> m_folders;
    // Written only by the watcher thread; the owning thread reads it after join.
    QString m_seen;
    // Joined by wait or the destructor.
    std::thread m_thread;
};

// Runs `work` on a thread and waits at most `limit` for it; when it overruns, `unblock` makes it
// return. False when it overran.
template <class F>
bool endsWithin(std::chrono::milliseconds limit, F&& work, const std::function<void()>& unblock) {
    // The promise is fulfilled when `work` returns, so the future tells whether it finished within
    // `limit`.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    // On overrun `unblock` is called so that the work returns; otherwise the join below would wait
    // as long as the blocked call does.
    const bool inTime = finished.wait_for(limit) == std::future_status::ready;
    if (!inTime)
        unblock();
    // Always joined before returning, so the work's by-reference captures stay valid for as long
    // as it runs.
    worker.join();
    return inTime;
}

// A socket file whose listener has ended, as a killed engine leaves one; made `age` seconds ago.
bool makeStaleSocket(const QString& path, int age = 3600) {
    // The path, with its terminating zero, has to fit in sun_path, the fixed size the platform
    // gives socket paths.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding creates the socket file; closing it without ever listening leaves the file behind
    // with no listener, as a killed engine's socket is.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    // Both access and modification time are set to now minus `age`; e.g. age 5 makes a file five
    // seconds old, while the default 3600 makes it an hour old.
    const timespec then{std::time(nullptr) - age, 0};
    const timespec times[2] = {then, then};
    // True only when the bind and the time change both worked; the timestamps are set on the
    // socket file itself, not on a link target.
    return bound && ::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// Each slot drives the automation component, a pool or the record against real engine processes,
// and checks which processes, sockets and files remain afterwards.
class TestEngineLifecycle : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // A one-slide deck, enough to open; built once in initTestCase and shared by the tests.
    QString m_deck;
    // The big deck is built in initTestCase as well.
    QString m_bigDeck; // pictures on many slides: its save takes a while

    // The test process's own number, used with engineProcessesOf to check that no engine started
    // by this process is left.
    static qint64 self() { return QCoreApplication::applicationPid(); }

    // Starts from the test options and replaces only the three time limits, for open, save and
    // quit.
    static EngineOptions withLimits(std::chrono::milliseconds open, std::chrono::milliseconds save,
                                    std::chrono::milliseconds quit) {
        EngineOptions o = testEngineOptions();
        o.openLimit = open;
        o.saveLimit = save;
        o.quitLimit = quit;
        return o;
    }

    // Pipe names of the entries the per-user record reports as live in the test record folder.
    static QStringList recordedPipes() {
        QStringList pipes;
        for (const EngineEntry& e : EngineRecord(testEngineOptions().recordFolder).live())
            pipes << e.pipeName;
        return pipes;
    }

private slots:
    // Both decks are built by one engine from a pool local to this function.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        EnginePool pool(testEngineOptions());
        const auto engine = pool.start();
        const auto description = mkdeck::parseDeckDescription(
            R"({ "slides": [ { "title": "One slide", "bullets": ["Enough to open"] } ] })");
        m_deck = m_dir.filePath(QStringLiteral("deck.pptx"));
        mkdeck::buildDeck(*engine, *description, m_deck);
        mkdeck::DeckDescription big = fixtureDeckDescription();
        // Copies the fixture's third slide 12 times; it is dereferenced through `picture`, so that
        // slide has to carry one. Distinct seeds 10 to 21 at 800 by 600 make the saves slow enough
        // for the mid-save tests to act in time.
        const mkdeck::SlideDescription pictureSlide = big.slides[2];
        for (int i = 0; i < 12; ++i) {
            big.slides.push_back(pictureSlide);
            big.slides.back().picture->seed = 10 + i;
            big.slides.back().picture->width = 800;
            big.slides.back().picture->height = 600;
        }
        m_bigDeck = m_dir.filePath(QStringLiteral("big.pptx"));
        mkdeck::buildDeck(*engine, big, m_bigDeck);
    }

    // A test that leaves an engine of this process running fails here, at the very end.
    void cleanupTestCase() { QCOMPARE(engineProcessesOf(self()), QList<qint64>()); }

    void lookupFailsWhenNothingRuns() {
        EngineAutomation automation(testEngineOptions());
        int number = 0;
        // The failure gives both the message and err::CannotCreateObject, and a failed lookup
        // starts no engine.
        QCOMPARE(failureOf([&] { automation.GetObject(kPowerPointProgId); }, &number),
                 QStringLiteral("Cannot find a running PowerPoint.Application: no engine is "
                                "running"));
        QCOMPARE(number, err::CannotCreateObject);
        QCOMPARE(engineProcessesOf(self()), QList<qint64>());
    }

    void unknownProgIdIsRefused() {
        EngineAutomation automation(testEngineOptions());
        int number = 0;
        // An unknown identifier is refused by CreateObject and by GetObject alike.
        QCOMPARE(failureOf([&] { automation.CreateObject(QStringLiteral("Word.Application")); },
                           &number),
                 QStringLiteral("Cannot create object \"Word.Application\": no such automation "
                                "component is installed"));
        QCOMPARE(number, err::CannotCreateObject);
        QVERIFY(!failureOf([&] {
                     automation.GetObject(QStringLiteral("Word.Application"));
                 }).isEmpty());
        // Programmatic identifiers ignore letter case, as on the platform they come from.
        const auto app = automation.CreateObject(QStringLiteral("powerpoint.application"));
        // The lowercase identifier still creates the PowerPoint application.
        QCOMPARE(app->Name(), QStringLiteral("Microsoft PowerPoint"));
    }

    void quitEndsTheApplication() {
        qint64 pid = 0;
        {
            // The inner scope bounds the automation's life, so the checks after it show what its
            // end leaves running.
            EngineAutomation automation(testEngineOptions());
            const auto created = automation.CreateObject(kPowerPointProgId);
            const auto running = automation.GetObject(kPowerPointProgId);
            const auto engine = EngineAutomation::engineOf(*created);
            pid = engine->pid();
            // CreateObject and GetObject lead to the same engine process.
            QCOMPARE(EngineAutomation::engineOf(*running)->pid(), pid);
            QVERIFY(processRuns(pid));
            QVERIFY(recordedPipes().contains(engine->pipeName()));
            created->setVisible(true);
            running->Presentations()->Open(m_deck);
            // Counts documents open in the engine, with a 5 s limit on the count.
            QCOMPARE(engine->openDocuments(5s), 1);

            // Quitting through the looked-up object ends the application for the created object
            // too.
            running->Quit();
            // The application is gone: no lookup finds it, nothing of it stays open. Its engine
            // waits, out of the record, for the next application.
            QVERIFY(!recordedPipes().contains(engine->pipeName()));
            QVERIFY(!failureOf([&] { automation.GetObject(kPowerPointProgId); }).isEmpty());
            QCOMPARE(failureOf([&] { created->Presentations(); }),
                     QStringLiteral("Cannot get Presentations: the application has quit"));
            // The engine still answers after Quit, and nothing opened before stays open.
            QCOMPARE(engine->openDocuments(5s), 0);
        }
        // No engine outlives the component.
        QVERIFY(!processRuns(pid));
        QCOMPARE(engineProcessesOf(self()), QList<qint64>());
    }

    // One row per visibility before the last reference goes.
    void lastReferenceEndsAnApplicationNobodySees_data() {
        QTest::addColumn<bool>("visible");
        QTest::newRow("never made visible") << false;
        QTest::newRow("visible") << true;
    }
    // After the last reference goes, a visible application stays findable by GetObject, while one
    // nobody sees is ended.
    void lastReferenceEndsAnApplicationNobodySees() {
        QFETCH(bool, visible);
        EngineAutomation automation(testEngineOptions());
        auto app = automation.CreateObject(kPowerPointProgId);
        const qint64 pid = EngineAutomation::engineOf(*app)->pid();
        // Creating again connects to the instance that runs.
        QCOMPARE(EngineAutomation::engineOf(*automation.CreateObject(kPowerPointProgId))->pid(),
                 pid);
        // The second CreateObject's result was a temporary already dropped, so the reset below
        // releases the last reference.
        app->setVisible(visible);
        app.reset();
        const QString lookup = failureOf([&] { automation.GetObject(kPowerPointProgId); });
        // An empty failure text means the lookup succeeded, which the test expects exactly when
        // the application was visible.
        QCOMPARE(lookup.isEmpty(), visible);
        if (visible) {
            const auto found = automation.GetObject(kPowerPointProgId);
            QCOMPARE(EngineAutomation::engineOf(*found)->pid(), pid);
            QVERIFY(found->Visible());
            found->Quit();
            QVERIFY(!failureOf([&] { automation.GetObject(kPowerPointProgId); }).isEmpty());
        }
    }

    // After Quit, the engine returns to the record with no documents and is handed to the next
    // CreateObject as the same Engine object.
    void warmEngineServesTheNextApplication() {
        EngineAutomation automation(testEngineOptions());
        auto first = automation.CreateObject(kPowerPointProgId);
        const auto engine = EngineAutomation::engineOf(*first);
        first->setVisible(true);
        first->Presentations()->Open(m_deck);
        first->Quit();
        first.reset();

        const auto second = automation.CreateObject(kPowerPointProgId);
        QCOMPARE(EngineAutomation::engineOf(*second), engine);
        QVERIFY(recordedPipes().contains(engine->pipeName()));
        QCOMPARE(engine->openDocuments(5s), 0);
        QVERIFY(second->Presentations()->Open(m_deck));
        second->Quit();
    }

    // Each row changes one option or event that ends the first engine after use.
    void enginesAreReplacedWhenWornOrIdle_data() {
        QTest::addColumn<QString>("limit");
        QTest::newRow("document limit") << QStringLiteral("documents");
        QTest::newRow("memory bound") << QStringLiteral("memory");
        QTest::newRow("killed while idle") << QStringLiteral("killed");
        QTest::newRow("no warm engines") << QStringLiteral("idle 0");
    }
    // The first use opens one document and quits; the row then decides whether that engine is
    // expected to be gone or is killed from outside, and a further use must run on a new process.
    void enginesAreReplacedWhenWornOrIdle() {
        QFETCH(QString, limit);
        EngineOptions options = testEngineOptions();
        if (limit == QLatin1String("documents"))
            options.documentLimit = 2;
        if (limit == QLatin1String("memory"))
            options.memoryLimit = 1024 * 1024; // any engine takes more
        if (limit == QLatin1String("idle 0"))
            options.idleLimit = 0ms;
        EngineAutomation automation(options);
        const auto useOnce = [&] {
            const auto app = automation.CreateObject(kPowerPointProgId);
            app->setVisible(true);
            app->Presentations()->Open(m_deck);
            const auto engine = EngineAutomation::engineOf(*app);
            app->Quit();
            return engine->pid();
        };
        qint64 first = 0;
        first = useOnce();
        if (limit == QLatin1String("documents")) {
            // With a limit of 2, the first use leaves the engine at one document; the second use
            // reaches the limit, so it is ended after that use.
            QCOMPARE(useOnce(), first); // one document: still fit
            QVERIFY(!processRuns(first));
        } else if (limit == QLatin1String("killed")) {
            ::kill(pid_t(first), SIGKILL);
            QVERIFY(ends(first));
        } else {
            QVERIFY(!processRuns(first));
        }
        const qint64 next = useOnce();
        QVERIFY(next != first);
        // Still fit afterwards: one document each, the engine is kept; otherwise it ended again.
        const bool kept = limit == QLatin1String("killed") || limit == QLatin1String("documents");
        QCOMPARE(processRuns(next), kept);
    }

    void idleEngineEndsAfterTheIdleLimit() {
        EngineOptions options = testEngineOptions();
        // 500 ms of idleness ends an engine in this test.
        options.idleLimit = 500ms;
        EngineAutomation automation(options);
        automation.prepare(); // started ahead of time and never used: it ends too
        auto app = automation.CreateObject(kPowerPointProgId);
        const qint64 pid = EngineAutomation::engineOf(*app)->pid();
        app.reset();
        QVERIFY(processRuns(pid));
        // Polled until it holds, for at most 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 10000);
        QCOMPARE(engineProcessesOf(self()), QList<qint64>());
    }

    void prepareStartsTheEngineAheadOfTime() {
        EngineAutomation automation(testEngineOptions());
        automation.prepare();
        // prepare starts exactly one engine process of this test.
        const QList<qint64> started = engineProcessesOf(self());
        QCOMPARE(started.size(), 1);
        // Not an application yet: nothing to look up.
        QVERIFY(!failureOf([&] { automation.GetObject(kPowerPointProgId); }).isEmpty());
        const auto app = automation.CreateObject(kPowerPointProgId);
        // The application is created on the engine prepare started, not on a new one.
        QCOMPARE(EngineAutomation::engineOf(*app)->pid(), started.first());
    }

    void engineOfAnotherProcessIsLeftRunning() {
        // The holder's engine belongs to another process, and this test's automation only connects
        // to it.
        Holder other;
        QVERIFY(other.enginePid() > 0);
        {
            EngineAutomation automation(testEngineOptions());
            const auto app = automation.GetObject(kPowerPointProgId);
            QCOMPARE(app->Name(), QStringLiteral("Microsoft PowerPoint"));
            QCOMPARE(EngineAutomation::engineOf(*app)->pid(), other.enginePid());
            // Not owned by this automation, so its Quit and end must leave the engine running.
            QVERIFY(!EngineAutomation::engineOf(*app)->owned());
            app->Presentations()->Open(m_deck);
            app->Quit();
            QVERIFY(processRuns(other.enginePid()));
        }
        // What we opened there was closed; the engine still answers.
        EngineAutomation again(testEngineOptions());
        const auto found = again.GetObject(kPowerPointProgId);
        const auto engine = EngineAutomation::engineOf(*found);
        // Counts the engine desktop's open components in one call with a 5 s limit; zero shows
        // that the deck opened through the other automation was closed by its Quit.
        const int open = engine->call(5s, QStringLiteral("count"), [&] {
            const auto documents = engine->desktop()->getComponents()->createEnumeration();
            int n = 0;
            for (; documents->hasMoreElements(); ++n)
                documents->nextElement();
            return n;
        });
        QCOMPARE(open, 0);

        // The holder's clean exit ends its engine as well.
        QVERIFY(other.finish());
        QVERIFY(ends(other.enginePid()));
    }

    void killedProgramTakesItsEngineAlong() {
        Holder other;
        QVERIFY(other.enginePid() > 0);
        ::kill(pid_t(other.pid()), SIGKILL);
        QVERIFY(ends(other.enginePid()));
        QVERIFY(QFileInfo::exists(pipeSocket(other.pipeName()))); // nobody was left to tidy up
        // Its record entry is stale now and finds nothing.
        EngineAutomation automation(testEngineOptions());
        // The record still names the dead engine, yet the lookup fails instead of finding it.
        QVERIFY(!failureOf([&] { automation.GetObject(kPowerPointProgId); }).isEmpty());
        // The next engine start removes the socket.
        automation.CreateObject(kPowerPointProgId);
        QVERIFY(!QFileInfo::exists(pipeSocket(other.pipeName())));
    }

    // Only `stale` may go: an hour old, of this user, in socket form and naming no running engine.
    // The young socket, the socket named after a running but stopped engine, the one named
    // "users-own", another user's one and a plain file must all stay.
    void onlyOurPipeSocketsWhoseEngineIsGoneAreRemoved() {
        const QString folder = m_dir.filePath(QStringLiteral("sockets"));
        QVERIFY(QDir().mkpath(folder));
        const QString ours = QStringLiteral("OSL_PIPE_%1_").arg(::geteuid());
        const QString stale = ours + EngineRecord::newPipeName();
        // A running engine's socket, left as it is even when it does not answer.
        EnginePool pool(testEngineOptions());
        const auto engine = pool.start();
        // Stopped so that it cannot answer on its pipe while the folder is cleaned.
        engine->signal(SIGSTOP);
        const QString listening = ours + engine->pipeName();
        const QString usersOwn = ours + QStringLiteral("users-own");
        const QString anotherUsers =
            QStringLiteral("OSL_PIPE_%1_").arg(::geteuid() + 1) + EngineRecord::newPipeName();
        const QString aFile = ours + EngineRecord::newPipeName();
        // Just made: an engine still starting, whose process does not show its pipe yet.
        const QString starting = ours + EngineRecord::newPipeName();
        // Five seconds old, so it counts as an engine still starting.
        QVERIFY(makeStaleSocket(folder + QLatin1Char('/') + starting, 5));
        QVERIFY(makeStaleSocket(folder + QLatin1Char('/') + stale));
        QVERIFY(makeStaleSocket(folder + QLatin1Char('/') + listening));
        QVERIFY(makeStaleSocket(folder + QLatin1Char('/') + usersOwn));
        QVERIFY(makeStaleSocket(folder + QLatin1Char('/') + anotherUsers));
        QVERIFY(writeFile(folder + QLatin1Char('/') + aFile, "not a socket"));
        // Everything made here, less the one expected to be removed.
        QStringList kept = folderListing(folder);
        kept.removeOne(stale);

        EngineRecord::removeStalePipeSockets(folder);
        // The stopped engine is killed only after the cleaning, so it ran during the whole check.
        engine->kill();
        QCOMPARE(folderListing(folder), kept);
    }

    // Per row, how the engine stops mid-save and the reason the save's failure must give.
    void engineStoppedDuringASaveLeavesOnlyTheUsersFiles_data() {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("killed") << true << QStringLiteral("the engine stopped unexpectedly");
        QTest::newRow("hangs") << false
                               << QStringLiteral("the engine did not finish within 2 seconds "
                                                 "and was stopped");
    }
    // Both rows stop the engine while it saves the big deck. The "hangs" row has a 2 s save limit
    // that must stop it; the "killed" row has 120 s, so only the kill can end the save early.
    // Afterwards the folder must hold just the source and the untouched older target.
    void engineStoppedDuringASaveLeavesOnlyTheUsersFiles() {
        QFETCH(bool, killed);
        QFETCH(QString, reason);
        EngineAutomation automation(withLimits(120s, killed ? 120s : 2s, 2s));
        const auto app = automation.CreateObject(kPowerPointProgId);
        const auto engine = EngineAutomation::engineOf(*app);
        // Saved beside its source, with an older result there.
        const QString folder =
            m_dir.filePath(QStringLiteral("mid-save/") + QLatin1String(QTest::currentDataTag()));
        const QString source = folder + QStringLiteral("/deck.pptx");
        const QString target = folder + QStringLiteral("/deck.ppt");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(m_bigDeck, source));
        QVERIFY(writeFile(target, "older result"));
        const auto presentation = app->Presentations()->Open(source);

        // The engine saves in its work folder; the result is copied out after.
        OnEngineTempFile stopper(engine->workFolder(),
                                 [engine, killed] { engine->signal(killed ? SIGKILL : SIGSTOP); });
        QString why;
        // Without a working save limit the save on the stopped engine would never return.
        const bool ended = endsWithin(
            60s, [&] { why = failureOf([&] { presentation->SaveAs(target); }); },
            [engine] { engine->signal(SIGKILL); });
        QVERIFY2(!stopper.wait().isEmpty(),
                 "the engine made no temporary file of its own: nothing was stopped mid-save");
        QVERIFY2(ended, "the save on the stopped engine did not end within a minute: its time "
                        "limit did not stop the engine");
        // For example, in the "hangs" row: "Cannot save <folder>/deck.ppt: the engine did not
        // finish within 2 seconds and was stopped".
        QCOMPARE(why, QStringLiteral("Cannot save %1: %2").arg(target, reason));
        QCOMPARE(folderListing(folder),
                 (QStringList{QStringLiteral("deck.ppt"), QStringLiteral("deck.pptx")}));
        QCOMPARE(readAll(target), QByteArray("older result"));
        app->Quit();
    }

    // A holder program is killed mid-save into this folder, leaving one save folder named with its
    // prefix. The next save by another program must remove just that folder, keeping the user's
    // file, the folder of a running program and a look-alike name.
    void whatAKilledProgramLeftGoesWithTheNextSave() {
        const QString folder = m_dir.filePath(QStringLiteral("killed-mid-save"));
        QVERIFY(writeFile(folder + QStringLiteral("/notes.txt"), "the user's"));
        // A save of a program of ours that runs (this one), and a name that only looks like ours.
        const QString running = SaveFolderOwner::self().folderPrefix() + QStringLiteral("-Abc123");
        // Carries the prefix of this running process, so it must survive the later save.
        QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + running));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/.~orvalis-notes")));
        const QStringList before = folderListing(folder);

        // The holder saves the big deck to deck.ppt in the folder again and again once told to go.
        Holder other(m_bigDeck + QLatin1Char('\n') + folder + QStringLiteral("/deck.ppt"));
        QVERIFY(other.enginePid() > 0);
        const qint64 program = other.pid();
        OnEngineTempFile killer(engineWorkFolder(other.enginePid()),
                                [program] { ::kill(pid_t(program), SIGKILL); });
        other.go();
        QVERIFY2(!killer.wait().isEmpty(), "the other program's save never began");
        QVERIFY(other.waitForEnd());
        QVERIFY(ends(other.enginePid()));
        // The same owner details with the killed program's number, so folderPrefix gives the name
        // that program's save folders start with.
        SaveFolderOwner killed = SaveFolderOwner::self();
        killed.pid = program;
        const QString left = killed.folderPrefix() + QLatin1Char('-');
        // Exactly one listing entry contains the killed program's prefix followed by '-'; the
        // message shows the listing when that fails.
        QVERIFY2(folderListing(folder).filter(left).size() == 1,
                 qPrintable(folderListing(folder).join(QLatin1Char(' '))));

        EngineAutomation automation(testEngineOptions());
        const auto app = automation.CreateObject(kPowerPointProgId);
        // This save in the same folder must clean up the killed program's leftover folder.
        app->Presentations()->Open(m_deck)->SaveAs(folder + QStringLiteral("/next.ppt"));
        app->Quit();
        QStringList expected = before;
        expected << QStringLiteral("next.ppt");
        // Sorted, as the comparison expects the listing in name order.
        expected.sort();
        QCOMPARE(folderListing(folder), expected);
    }

    // A LibreOffice process outside the component, with the user's profile and its own pipe, must
    // not be found, used, stopped or given the component's settings.
    void usersOwnLibreOfficeIsLeftAlone() {
        // The user's LibreOffice, with the user's profile, listening on a pipe of its own.
        QProcess user;
        user.setProgram(testEngineOptions().programFolder + QStringLiteral("/soffice.bin"));
        user.setArguments({QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("--accept=pipe,name=users-own;urp;")});
        user.setStandardOutputFile(QProcess::nullDevice());
        user.setStandardErrorFile(QProcess::nullDevice());
        // Up to three starts: when a start is still running after 3 s it is kept, and a start that
        // ends before then is tried again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            user.start();
            QVERIFY(user.waitForStarted());
            if (!user.waitForFinished(3000))
                break; // a first start creates the profile and ends with 81
        }
        // All three starts ended early if it is not running here.
        QCOMPARE(user.state(), QProcess::Running);

        EngineAutomation automation(testEngineOptions());
        QVERIFY(!failureOf([&] { automation.GetObject(kPowerPointProgId); }).isEmpty());
        const auto app = automation.CreateObject(kPowerPointProgId);
        // The application runs on an engine of its own, not on the user's process.
        QVERIFY(EngineAutomation::engineOf(*app)->pid() != user.processId());
        app->Presentations()->Open(m_deck);
        app->Quit();
        QVERIFY(processRuns(user.processId()));
        // The user's profile did not get our settings.
        QString userSettings;
        // The later match wins: when both files exist, the one under the home folder's .config is
        // read.
        for (const QString& config : {qEnvironmentVariable("XDG_CONFIG_HOME"),
                                      QDir::homePath() + QStringLiteral("/.config")}) {
            const QString file =
                config + QStringLiteral("/libreoffice/4/user/registrymodifications.xcu");
            if (!config.isEmpty() && QFileInfo::exists(file))
                userSettings = file;
        }
        QVERIFY(!userSettings.isEmpty());
        // BlockUntrustedRefererLinks is one of the settings the component puts in its own
        // profiles, as profilesAreSeededAndPrivate shows.
        QVERIFY(!readAll(userSettings).contains("BlockUntrustedRefererLinks"));
        user.kill();
        user.waitForFinished();
        // Killed, the user's process leaves its socket, so the test removes it itself.
        QFile::remove(pipeSocket(QStringLiteral("users-own")));
    }

    // Open and save, each with the engine killed or hung.
    void failingEngineEndsTheCall_data() {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("reason");
        const QString stopped = QStringLiteral("the engine stopped unexpectedly");
        const QString timedOut =
            QStringLiteral("the engine did not finish within 2 seconds and was stopped");
        QTest::newRow("open, engine killed") << false << true << stopped;
        QTest::newRow("open, engine hangs") << false << false << timedOut;
        QTest::newRow("save, engine killed") << true << true << stopped;
        QTest::newRow("save, engine hangs") << true << false << timedOut;
    }
    // The engine is stopped before the call; a killed row also kills it after 300 ms. Either way
    // the call must fail with the row's reason, the engine and its socket must be gone, and the
    // older target must be untouched and alone.
    void failingEngineEndsTheCall() {
        QFETCH(bool, saving);
        QFETCH(bool, killed);
        QFETCH(QString, reason);
        // A killed engine must fail the call long before its limit; a hung one at the limit.
        const auto limit = killed ? 120s : 2s;
        EngineAutomation automation(withLimits(limit, limit, 2s));
        const auto app = automation.CreateObject(kPowerPointProgId);
        const auto engine = EngineAutomation::engineOf(*app);
        const qint64 pid = engine->pid();
        const QString folder =
            m_dir.filePath(QStringLiteral("failing/") + QLatin1String(QTest::currentDataTag()));
        const QString target = folder + QStringLiteral("/deck.ppt");
        QVERIFY(writeFile(target, "older result"));
        // Opened before the engine is stopped; only the save rows need it.
        std::shared_ptr<PresentationObject> presentation;
        if (saving)
            presentation = app->Presentations()->Open(m_deck);

        // The call blocks on the stopped engine; a kill arrives while it waits.
        engine->signal(SIGSTOP);
        std::thread killer;
        if (killed)
            killer = std::thread([engine] {
                std::this_thread::sleep_for(300ms);
                engine->signal(SIGKILL);
            });
        // For example, "Cannot open <deck path>" in the open rows, followed by ": " and the
        // reason.
        const QString what = saving ? QStringLiteral("Cannot save %1").arg(target)
                                    : QStringLiteral("Cannot open %1").arg(m_deck);
        QString why;
        // Without a working call limit the call on the stopped engine would never return.
        const bool ended = endsWithin(
            30s,
            [&] {
                why = failureOf([&] {
                    if (saving)
                        presentation->SaveAs(target);
                    else
                        app->Presentations()->Open(m_deck);
                });
            },
            [engine] { engine->signal(SIGKILL); });
        // The killer thread is joined before the checks, so its kill has been sent by then.
        if (killer.joinable())
            killer.join();
        QVERIFY2(ended, "the call on the stopped engine did not end within 30 seconds: its time "
                        "limit did not stop the engine");
        QCOMPARE(why, QStringLiteral("%1: %2").arg(what, reason));
        // A hung engine, too, has been ended once its call timed out.
        QVERIFY(!processRuns(pid));
        // Nor is its pipe's socket left behind.
        QVERIFY(!QFileInfo::exists(pipeSocket(engine->pipeName())));
        // A failed call must not leave a partial result over the older file.
        QCOMPARE(readAll(target), QByteArray("older result"));
        QCOMPARE(folderListing(folder), QStringList{QStringLiteral("deck.ppt")});
        app->Quit(); // quiet: the engine is gone already
        QCOMPARE(engineProcessesOf(self()), QList<qint64>());
    }

    // A stopped engine does not end on request; with a 1 s quit limit, Quit must kill it and
    // remove its socket without throwing.
    void quitKillsAnEngineThatDoesNotEnd() {
        EngineAutomation automation(withLimits(60s, 60s, 1s));
        const auto app = automation.CreateObject(kPowerPointProgId);
        const auto engine = EngineAutomation::engineOf(*app);
        const qint64 pid = engine->pid();
        engine->signal(SIGSTOP);
        app->Quit();
        QVERIFY(!processRuns(pid));
        QVERIFY(!QFileInfo::exists(pipeSocket(engine->pipeName())));
    }

    // Four ways the engine fails to come up; "installed" is a marker for the real installation
    // with an unwritable cache, not a script.
    void engineThatCannotStart_data() {
        QTest::addColumn<QString>("script"); // soffice.bin; empty: none at all
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("missing"); // reported as not installed
        QTest::newRow("not installed")
            << QString() << QStringLiteral("Cannot start the LibreOffice engine ") << true;
        QTest::newRow("ends at once") << QStringLiteral("#!/bin/sh\nexit 3\n")
                                      << QStringLiteral("Cannot start the LibreOffice engine: it "
                                                        "ended with exit code 3 while starting")
                                      << false;
        QTest::newRow("never answers")
            << QStringLiteral("#!/bin/sh\nexec sleep 60\n")
            << QStringLiteral("Cannot start the LibreOffice engine: it did not answer within 1.5 "
                              "seconds")
            << false;
        QTest::newRow("unwritable cache")
            << QStringLiteral("installed")
            << QStringLiteral("Cannot prepare a profile for the engine: Permission denied: ")
            << false;
    }
    // Each row gets its own fake office folder named after the data tag; the start limits are 1.5
    // s to match the expected text.
    void engineThatCannotStart() {
        QFETCH(QString, script);
        QFETCH(QString, reason);
        QFETCH(bool, missing);
        const QString office = m_dir.filePath(QLatin1String(QTest::currentDataTag()));
        QString program = office + QStringLiteral("/program");
        QDir().mkpath(program);
        EngineOptions options = testEngineOptions();
        std::optional<Unprivileged> asUser;
        if (script == QLatin1String("installed")) {
            // The engine is there, but the cache folder for its profile may not be written.
            program = options.programFolder;
            const QString cache = m_dir.filePath(QStringLiteral("read-only-cache"));
            QVERIFY(QDir().mkpath(cache));
            // Read and search but no write for owner and others, so the profile cannot be made
            // below it.
            QVERIFY(QFile::setPermissions(cache, QFile::ReadOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther));
            // Others get search access to the test folder so the cache inside stays reachable.
            QVERIFY(QFile::setPermissions(m_dir.path(),
                                          QFile::permissions(m_dir.path()) | QFile::ExeOther));
            options.profileRoot = cache + QStringLiteral("/orvalis/engine");
            // Held only around the creation below and reset before the checks.
            asUser.emplace();
        } else if (!script.isEmpty()) {
            const QString bin = program + QStringLiteral("/soffice.bin");
            QVERIFY(writeFile(bin, script.toUtf8()));
            // The script has to be executable to run as the engine.
            QVERIFY(QFile::setPermissions(bin, QFile::permissions(bin) | QFile::ExeOwner));
            // What the start-up looks for to tell an installed office.
            QVERIFY(QDir().mkpath(office + QStringLiteral("/share/registry")));
            QVERIFY(writeFile(office + QStringLiteral("/share/registry/impress.xcd"), "<oor/>"));
        }
        options.programFolder = program;
        // Both the first start and later starts get 1.5 s, so "never answers" fails quickly.
        options.startLimit = options.firstStartLimit = 1500ms;
        EngineAutomation automation(options);
        // Told from the files alone, before anything starts.
        QCOMPARE(automation.isInstalled(), !missing);
        int number = 0;
        bool reportedMissing = false;
        const QString why = failureOf(
            [&] {
                try {
                    // ApplicationMissing is noted and then thrown again, so failureOf still
                    // records its message and number.
                    automation.CreateObject(kPowerPointProgId);
                } catch (const ApplicationMissing&) {
                    reportedMissing = true;
                    throw;
                }
            },
            &number);
        asUser.reset();
        QCOMPARE(number, err::CannotCreateObject);
        QVERIFY2(why.startsWith(reason), qPrintable(why));
        QCOMPARE(reportedMissing, missing);
        // Nothing it started is left.
        QCOMPARE(childProcessesOf(self()), QList<qint64>());
    }

    // The first start in a new profile is the only one: the office does not exit to be started
    // again (exit code 81), as it finds the installation's build id there already. Decks
    // convert in that profile as in any other.
    void newProfileStartsOnce() {
        // A fresh profile root, so the engine starts in a new profile.
        EngineOptions options = testEngineOptions();
        options.profileRoot = m_dir.filePath(QStringLiteral("new-profiles"));
        const std::shared_ptr<Engine> engine = Engine::launch(options);
        const qint64 firstPid = engine->pid();
        engine->waitUntilReady();
        // The same process number after it is ready shows that no second start happened.
        QCOMPARE(engine->pid(), firstPid);

        QFile versionrc(options.programFolder + QStringLiteral("/versionrc"));
        QVERIFY(versionrc.open(QIODevice::ReadOnly));
        const QByteArray version = versionrc.readAll();
        // 9 is the length of "\nbuildid="; for "...\nbuildid=7.4(Build:9)\nVendor=x\n" the text
        // from there to the next newline is "7.4(Build:9)", which must equal the profile's buildid
        // file.
        const qsizetype at = version.indexOf("\nbuildid=") + 9;
        QCOMPARE(
            readAll(options.profileRoot + QStringLiteral("/profile-1/user/extensions/buildid")),
            version.mid(at, version.indexOf('\n', at) - at).trimmed());

        const QString result = m_dir.filePath(QStringLiteral("new-profile.ppt"));
        // A full open, save and close in the new profile; the result must keep the source's slide
        // texts.
        const LoadedPresentation deck = openPresentation(*engine, m_deck);
        savePresentation(*engine, deck, result);
        closeDocument(*engine, deck.document);
        QCOMPARE(slideTexts(*engine, result), slideTexts(*engine, m_deck));
        engine->end();
    }

    // The build id goes into a new profile only where the restart it spares would load nothing.
    void firstStartSeed_data() {
        // "plain", "bundled", "shared" or "no versionrc" decides what the fake installation gets.
        QTest::addColumn<QString>("office");    // what the installation has
        QTest::addColumn<QByteArray>("before"); // the profile's build id file; "-": none
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new profile") << u"plain"_s << QByteArray("-") << QByteArray("7.4(Build:9)");
        QTest::newRow("used profile")
            << u"plain"_s << QByteArray("7.3(Build:1)") << QByteArray("7.3(Build:1)");
        QTest::newRow("bundled extension") << u"bundled"_s << QByteArray("-") << QByteArray("-");
        QTest::newRow("extension for all users")
            << u"shared"_s << QByteArray("-") << QByteArray("-");
        QTest::newRow("no build id") << u"no versionrc"_s << QByteArray("-") << QByteArray("-");
    }
    // Builds a minimal installation in a temporary folder and an optional existing build id, then
    // seeds the first start. Only the "new profile" row gets the installation's build id written;
    // an existing id is kept, and a bundled extension, a shared extension or a missing versionrc
    // leave no file.
    void firstStartSeed() {
        QFETCH(QString, office);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString program = dir.filePath(u"office/program"_s);
        const QString share = dir.filePath(u"office/share"_s);
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(share + u"/extensions"_s));
        QVERIFY(QDir().mkpath(share + u"/uno_packages/cache/uno_packages"_s));
        if (office != u"no versionrc"_s)
            QVERIFY(writeFile(program + u"/versionrc"_s,
                              "[Version]\nAllLanguages=en-US\nbuildid=7.4(Build:9)\nVendor=x\n"));
        if (office == u"bundled"_s)
            QVERIFY(QDir().mkpath(share + u"/extensions/wiki-publisher"_s));
        if (office == u"shared"_s)
            QVERIFY(writeFile(share + u"/uno_packages/cache/uno_packages/x.oxt"_s, "x"));
        // "profile-1" under the temporary folder; it exists only when `before` is not "-".
        const QString profile = dir.filePath(u"profile-1"_s);
        const QString buildId = profile + u"/user/extensions/buildid"_s;
        if (before != "-") {
            QVERIFY(QDir().mkpath(profile + u"/user/extensions"_s));
            QVERIFY(writeFile(buildId, before));
        }
        seedFirstStart(profile, program);
        // "-" stands for the build id file being absent after seeding.
        QCOMPARE(QFileInfo::exists(buildId) ? readAll(buildId) : QByteArray("-"), after);
    }

    void profilesAreSeededAndPrivate() {
        EnginePool pool(testEngineOptions());
        const auto engine = pool.start();
        // Reads one configuration value inside the running engine, in a call limited to 10 s,
        // through a configuration access on the given node path.
        const auto setting = [&](const char* path, const char* name) {
            return engine->call(10s, QStringLiteral("read settings"), [&] {
                using namespace css;
                const uno::Reference<lang::XMultiServiceFactory> provider =
                    configuration::theDefaultProvider::get(engine->context());
                const uno::Reference<container::XNameAccess> node(
                    provider->createInstanceWithArguments(
                        "com.sun.star.configuration.ConfigurationAccess",
                        lo::seq<uno::Any>({uno::Any(
                            lo::prop("nodepath", rtl::OUString::createFromAscii(path)))})),
                    uno::UNO_QUERY_THROW);
                return node->getByName(rtl::OUString::createFromAscii(name));
            });
        };
        const char* scripting = "/org.openoffice.Office.Common/Security/Scripting";
        // A seeded profile has macro security level 3, macros disabled, untrusted referer links
        // blocked and document locking off.
        QCOMPARE(setting(scripting, "MacroSecurityLevel").get<sal_Int32>(), 3);
        QCOMPARE(setting(scripting, "DisableMacrosExecution").get<bool>(), true);
        QCOMPARE(setting(scripting, "BlockUntrustedRefererLinks").get<bool>(), true);
        QCOMPARE(setting("/org.openoffice.Office.Common/Misc", "UseLocking").get<bool>(), false);

        // The profile root and the record folder are both private to the user.
        QCOMPARE(fileMode(testEngineOptions().profileRoot), 0700);
        QCOMPARE(fileMode(testEngineOptions().recordFolder), 0700);
    }

    void seedingKeepsTheEnginesOwnSettings() {
        const QString profile = m_dir.filePath(QStringLiteral("seeded"));
        // An unrelated setting that seeding must keep as it is.
        const QByteArray other =
            R"(<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>)";
        // A lowered macro level that seeding must replace.
        const QByteArray weakened =
            R"(<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>0</value></prop></item>)";
        const QString file = profile + QStringLiteral("/user/registrymodifications.xcu");
        QVERIFY(writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items "
                                "xmlns:oor=\"http://openoffice.org/2001/registry\">\n" +
                                    other + '\n' + weakened + "\n</oor:items>\n"));
        // Seeding twice must give the same file: a single MacroSecurityLevel entry at 3, the
        // unrelated item kept and the closing tag still last.
        seedProfile(profile);
        seedProfile(profile); // a second time changes nothing
        const QByteArray seeded = readAll(file);
        QVERIFY(seeded.contains(other));
        QVERIFY(!seeded.contains(weakened));
        QCOMPARE(seeded.count("oor:name=\"MacroSecurityLevel\""), 1);
        QVERIFY(
            seeded.contains("oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value>"));
        QVERIFY(seeded.trimmed().endsWith("</oor:items>"));
    }

    void enginesRunSideBySide() {
        EnginePool pool(testEngineOptions());
        const auto first = pool.start();
        const auto second = pool.start();
        QVERIFY(first->pid() != second->pid());
        QVERIFY(first->pipeName() != second->pipeName());
        // Reads the process's NUL-separated command line from /proc and gives its
        // "-env:UserInstallation=" argument, or an empty array when there is none.
        const auto profileOf = [](qint64 pid) {
            for (const QByteArray& arg :
                 readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0'))
                if (arg.startsWith("-env:UserInstallation="))
                    return arg;
            return QByteArray();
        };
        QVERIFY(!profileOf(first->pid()).isEmpty());
        // Each engine runs in its own profile.
        QVERIFY(profileOf(first->pid()) != profileOf(second->pid()));
        QVERIFY(first->isRunning() && second->isRunning());
        QCOMPARE(pool.running().size(), size_t(2));
        // The pool lists the engine started last first.
        QCOMPARE(pool.running().front(), second);
    }

    // The record must report only the real engine and delete the files of a finished process, of a
    // live process that is no engine, and of a junk entry whose pipe name is a path.
    void recordKeepsOnlyLiveEngines() {
        const QString folder = m_dir.filePath(QStringLiteral("record"));
        EngineRecord record(folder);
        EnginePool pool(testEngineOptions());
        const auto engine = pool.start();
        const EngineEntry live{engine->pipeName(), engine->pid(), self()};
        record.add(live);
        QProcess finished;
        // A process that has exited, whose number stands for an engine that is gone.
        finished.start(QStringLiteral("true"));
        QVERIFY(finished.waitForFinished());
        record.add({EngineRecord::newPipeName(), finished.processId(), self()}); // gone
        record.add({EngineRecord::newPipeName(), self(), self()});               // not an engine
        QVERIFY(writeFile(folder + QStringLiteral("/junk.engine"), "pipe=../../x\npid=1\n"));

        const auto entries = record.live();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries.front().pipeName, live.pipeName);
        QCOMPARE(entries.front().pid, live.pid);
        // The other entries are not just hidden: their files are gone, and the live entry's file
        // is named "<pipe>.engine".
        QCOMPARE(folderListing(folder), QStringList{live.pipeName + QStringLiteral(".engine")});

        // A record folder others could read is made private again.
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther |
                                                  QFile::ExeOther));
        // Listing again re-applies the private mode to a folder opened up to others.
        QCOMPARE(record.live().size(), size_t(1));
        QCOMPARE(fileMode(folder), 0700);
    }
};

int main(int argc, char* argv[]) {
    // The holder check comes before any application object is made, since holdEngine makes its
    // own.
    if (qEnvironmentVariableIsSet(kHolderVariable))
        return holdEngine(argc, argv);
    QCoreApplication app(argc, argv);
    TestEngineLifecycle test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_enginelifecycle.moc"
