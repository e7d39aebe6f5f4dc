#include "engine/EngineProcess.h"

#include "base/RunError.h"
#include "engine/EngineRecord.h"
#include "engine/PrivateFolder.h"
#include "engine/PrivateRoot.h"
#include "engine/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace orv {

namespace {

// Text built without the allocating library: for use between fork and exec.
class FixedText {
public:
    FixedText& operator<<(const char* text) {
        for (; *text && m_size < sizeof m_buf; ++text)
            m_buf[m_size++] = *text;
        return *this;
    }
    FixedText& operator<<(unsigned number) {
        char digits[12];
        size_t d = 0;
        do {
            digits[d++] = char('0' + number % 10);
            number /= 10;
        } while (number && d < sizeof digits);
        while (d && m_size < sizeof m_buf)
            m_buf[m_size++] = digits[--d];
        return *this;
    }
    bool writeTo(const char* path) const {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ::write(fd, m_buf, m_size) == ssize_t(m_size);
        ::close(fd);
        return ok;
    }

private:
    char m_buf[64];
    size_t m_size = 0;
};

// The exit code of an engine that could not be started in its user namespace.
constexpr int kIsolationBrokenExitCode = 126;

enum class Isolation { Entered, Refused, Broken };

// Moves the calling process into the namespaces `flags` names (a network namespace of its own, in
// which nothing but an unused loopback device exists, and a mount namespace): with the right to
// do so directly, that is all; otherwise through a user namespace of its own in which the user
// and group stay who they were. Broken: the user namespace was made but its map could not be
// written, so the process must not go on. Runs between fork and exec: async-signal-safe calls
// only.
Isolation enterNamespaces(uid_t uid, gid_t gid, int flags) noexcept {
    if (::unshare(flags) == 0)
        return Isolation::Entered;
    if (::unshare(CLONE_NEWUSER | flags) != 0)
        return Isolation::Refused;
    // A process whose effective user differs from its real one is not dumpable, which leaves
    // its /proc files to root; its own map is then not its to write.
    ::prctl(PR_SET_DUMPABLE, 1);
    const bool mapped = (FixedText() << "deny").writeTo("/proc/self/setgroups") &&
                        (FixedText() << unsigned(uid) << " " << unsigned(uid) << " 1")
                            .writeTo("/proc/self/uid_map") &&
                        (FixedText() << unsigned(gid) << " " << unsigned(gid) << " 1")
                            .writeTo("/proc/self/gid_map");
    return mapped ? Isolation::Entered : Isolation::Broken;
}

// Whether a child process gets into the namespaces `flags` names; with CLONE_NEWNS it also
// mounts in its own and binds a system folder there, as an engine's view needs.
bool namespacesWork(int flags) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (enterNamespaces(uid, gid, flags) != Isolation::Entered)
            ::_exit(1);
        if ((flags & CLONE_NEWNS) &&
            (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0 ||
             ::mkdir("/tmp/usr", 0755) != 0 ||
             ::mount("/usr", "/tmp/usr", nullptr, MS_BIND | MS_REC, nullptr) != 0))
            ::_exit(1);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where the runtime puts the socket of a pipe, in the file system the engine sees.
QString pipeSocketName(const QString& pipeName) {
    return QStringLiteral("OSL_PIPE_%1_%2").arg(::geteuid()).arg(pipeName);
}

} // namespace

bool networkIsolationWorks() {
    return namespacesWork(CLONE_NEWNET);
}

bool fileIsolationWorks() {
    // Asked before every engine start: once per process is enough.
    static const bool works = namespacesWork(CLONE_NEWNS);
    return works;
}

QString sharedExtensionCache(const QString& programFolder) {
    const QString cache = programFolder + QStringLiteral("/../share/uno_packages/cache");
    const QString real = QFileInfo(cache).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(cache) : real;
}

QString sharedExtensionCacheProblem(const QString& cacheFolder) {
    // The cache and what it holds, two levels deep: where the office creates its folders.
    QList<QByteArray> folders{QFile::encodeName(cacheFolder)};
    for (qsizetype i = 0; i < folders.size() && i < 64; ++i) {
        const QByteArray& folder = folders[i];
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // Closed to others: neither readable nor searchable by them, and not ours.
        if (st.st_uid != ::geteuid() && (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH))
            return QStringLiteral("LibreOffice's shared extension cache %1 is closed to all but "
                                  "its owner (%2), as a run as root under a strict umask leaves "
                                  "it, and no LibreOffice of another user starts; mend it with: "
                                  "sudo chmod -R a+rX %1")
                .arg(cacheFolder, QFile::decodeName(folder));
        if (folders.size() > 1 && folder.count('/') > folders.first().count('/') + 1)
            continue;
        if (DIR* d = ::opendir(folder.constData())) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    folders << folder + '/' + e->d_name;
            ::closedir(d);
        }
    }
    return {};
}

EngineProcess::EngineProcess(const EngineOptions& options, std::unique_ptr<ProfileSlot> profile)
    : m_options(options), m_profile(std::move(profile)), m_pipeName(EngineRecord::newPipeName()) {}

EngineProcess::~EngineProcess() {
    kill();
}

void EngineProcess::spawn() {
    const QString program =
        QDir(m_options.programFolder).absoluteFilePath(QStringLiteral("soffice.bin"));
    // The slot by its path without links: the engine's view has no links of the user's.
    const QString slot = QFileInfo(m_profile->folder()).canonicalFilePath();
    const QString profileUrl = QUrl::fromLocalFile(slot).toString(QUrl::FullyEncoded);
    // The engine's temporary files stay in its slot, and what a killed engine left there goes
    // with the next start; so do the socket of a killed engine's pipe and the copies of its
    // work folder.
    const QString temp = slot + QStringLiteral("/tmp");
    const QString pipe = PrivateRoot::pipeFolder(slot);
    for (const QString& folder : {temp, pipe, workFolder()}) {
        QDir(folder).removeRecursively();
        ensurePrivateFolder(folder);
    }
    ensurePrivateFolder(PrivateRoot::buildFolder(slot));
    removePipeLink();

    // Decks may name any file; the engine sees none of the user's but those copied to its work
    // folder. Where the system refuses, it sees what the user sees and cutting links is what
    // remains.
    auto view = std::make_shared<PrivateRoot>(slot, m_options.programFolder);
    m_filesIsolated = m_options.isolateFiles && view->isValid() && fileIsolationWorks();
    if (m_filesIsolated) {
        // The runtime names the socket /tmp/OSL_PIPE_<uid>_<name>: in the engine's view that is
        // in the slot's pipe folder, and a link here leads there.
        const QByteArray link = pipeLink();
        const QByteArray socket =
            QFile::encodeName(pipe + QLatin1Char('/') + pipeSocketName(m_pipeName));
        if (::symlink(socket.constData(), link.constData()) != 0)
            throw RunError(
                err::CannotCreateObject,
                QStringLiteral("Cannot start the LibreOffice engine: cannot make %1 "
                               "(%2)")
                    .arg(QFile::decodeName(link), QString::fromLocal8Bit(std::strerror(errno))));
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    // soffice.bin itself: the soffice script would exec the splash launcher, which breaks the
    // death signal and the process group.
    m_process->setArguments({
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--nofirststartwizard"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("-env:UserInstallation=") + profileUrl,
        // The office's shared extension cache lives under /var; a first start would create it
        // there. The slot keeps its own.
        QStringLiteral("-env:UNO_SHARED_PACKAGES_CACHE=") + profileUrl +
            QStringLiteral("/shared-extensions"),
        QStringLiteral("--accept=pipe,name=%1;urp;").arg(m_pipeName),
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("URE_BOOTSTRAP"));
    env.insert(QStringLiteral("TMPDIR"), temp);
    // The C library hands a freed block of more than 32 MB (a decoded picture, say) back to the
    // system at once, and the next picture's block comes back as new pages the kernel must clear:
    // much of an engine's system time. Kept in the heap, freed memory serves the next picture,
    // for some 150 MB more of the engine's memory. Who set these keeps them.
    for (const auto& [name, value] : {std::pair{"MALLOC_MMAP_THRESHOLD_", "268435456"},
                                      std::pair{"MALLOC_TRIM_THRESHOLD_", "536870912"}})
        if (!env.contains(QLatin1String(name)))
            env.insert(QLatin1String(name), QLatin1String(value));
    // The font cache for fonts the system cache does not cover.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), slot + QStringLiteral("/cache"));
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(slot);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());

    const pid_t parent = ::getpid();
    const bool network = m_options.isolateNetwork;
    const bool files = m_filesIsolated;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    m_process->setChildProcessModifier([parent, network, files, view, uid, gid] {
        // Only async-signal-safe calls: this runs between fork and exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the parent died before the death signal was armed
        // What the engine creates gets the usual rights: a folder it makes outside its slot
        // must not lock other users out. The slot, the pipe's folder and the work folder are
        // private already.
        ::umask(022);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dfl, nullptr);
        // A parent that waits for its stop signals on a thread of its own has them blocked;
        // the engine must still end when it is told to.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Decks may name any address; the engine reaches none. Where the system refuses, the
        // engine runs as before and the profile's link blocking is what remains.
        if (network || files) {
            Isolation isolation =
                enterNamespaces(uid, gid, (network ? CLONE_NEWNET : 0) | (files ? CLONE_NEWNS : 0));
            if (isolation == Isolation::Refused && network && files)
                isolation = enterNamespaces(uid, gid, CLONE_NEWNS);
            if (isolation == Isolation::Broken || (files && isolation != Isolation::Entered))
                ::_exit(kIsolationBrokenExitCode);
        }
        if (files && !view->enter())
            ::_exit(kIsolationBrokenExitCode);
    });
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        const QString why = m_process->errorString();
        m_process.reset();
        removePipeLink();
        throw RunError(
            err::CannotCreateObject,
            QStringLiteral("Cannot start the LibreOffice engine %1: %2").arg(program, why));
    }
    m_pid = m_process->processId();
}

QString EngineProcess::workFolder() const {
    return QFileInfo(m_profile->folder()).canonicalFilePath() + QStringLiteral("/work");
}

QByteArray EngineProcess::pipeLink() const {
    return QFile::encodeName(QStringLiteral("/tmp/") + pipeSocketName(m_pipeName));
}

void EngineProcess::removePipeLink() noexcept {
    const QByteArray link = pipeLink();
    struct stat st {};
    if (::lstat(link.constData(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(link.constData());
}

bool EngineProcess::waitForExit(std::chrono::milliseconds wait) {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return true;
    if (m_process->waitForFinished(static_cast<int>(std::max<qint64>(wait.count(), 0))) ||
        m_process->state() == QProcess::NotRunning) {
        ended();
        return true;
    }
    return false;
}

int EngineProcess::exitCode() const {
    if (!m_process)
        return -1;
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void EngineProcess::signalGroup(int signal) noexcept {
    if (const qint64 pid = m_pid.load(); pid > 0) {
        // Helpers that left the group (into a session of their own, say) are found by their
        // parents.
        signalProcessTree(pid, signal);
        ::kill(-static_cast<pid_t>(pid), signal);
    }
}

void EngineProcess::kill() noexcept {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // The whole group, helpers the engine may have started included, while the leader is
        // not yet reaped and its number cannot have been reused.
        signalGroup(SIGKILL);
        m_process->waitForFinished(5000);
    }
    ended();
}

void EngineProcess::ended() noexcept {
    m_pid = 0;
    if (m_process->state() != QProcess::NotRunning)
        return;
    removePipeLink();
    if (m_process->exitStatus() != QProcess::CrashExit)
        return;
    // A killed engine leaves the socket of its pipe behind (one that ends by itself removes
    // it); the runtime names it /tmp/OSL_PIPE_<uid>_<name>.
    const QByteArray socket =
        QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::geteuid()).arg(m_pipeName).toLocal8Bit();
    struct stat st {};
    if (::lstat(socket.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(socket.constData());
}

} // namespace orv
