#include "engine/EngineProcess.h"

#include "engine/EngineRecord.h"
#include "shell/RunError.h"

#include <QDir>
#include <QProcess>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Moves the calling process into a network namespace of its own, in which nothing but an unused
// loopback device exists. With the right to do so directly, that is all; otherwise through a user
// namespace of its own in which the user and group stay who they were. Broken: the user
// namespace was made but its map could not be written, so the process must not go on. Runs
// between fork and exec: async-signal-safe calls only.
Isolation enterPrivateNetwork(uid_t uid, gid_t gid) noexcept {
    if (::unshare(CLONE_NEWNET) == 0)
        return Isolation::Entered;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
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

} // namespace

bool networkIsolationWorks() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(enterPrivateNetwork(uid, gid) == Isolation::Entered ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

EngineProcess::EngineProcess(const EngineOptions& options, std::unique_ptr<ProfileSlot> profile)
    : m_options(options), m_profile(std::move(profile)), m_pipeName(EngineRecord::newPipeName()) {}

EngineProcess::~EngineProcess() {
    kill();
}

void EngineProcess::spawn() {
    const QString program =
        QDir(m_options.programFolder).absoluteFilePath(QStringLiteral("soffice.bin"));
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
        QStringLiteral("-env:UserInstallation=") +
            QUrl::fromLocalFile(m_profile->folder()).toString(QUrl::FullyEncoded),
        QStringLiteral("--accept=pipe,name=%1;urp;").arg(m_pipeName),
    });
    // The engine's temporary files stay in its slot, and what a killed engine left there goes
    // with the next start.
    const QString temp = m_profile->folder() + QStringLiteral("/tmp");
    QDir(temp).removeRecursively();
    QDir().mkpath(temp);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("URE_BOOTSTRAP"));
    env.insert(QStringLiteral("TMPDIR"), temp);
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(m_profile->folder());
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());

    const pid_t parent = ::getpid();
    const bool isolate = m_options.isolateNetwork;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    m_process->setChildProcessModifier([parent, isolate, uid, gid] {
        // Only async-signal-safe calls: this runs between fork and exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the parent died before the death signal was armed
        // The pipe's socket and the profile stay private to the user.
        ::umask(077);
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
        if (isolate && enterPrivateNetwork(uid, gid) == Isolation::Broken)
            ::_exit(kIsolationBrokenExitCode);
    });
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        const QString why = m_process->errorString();
        m_process.reset();
        throw RunError(
            err::CannotCreateObject,
            QStringLiteral("Cannot start the LibreOffice engine %1: %2").arg(program, why));
    }
    m_pid = m_process->processId();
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
    if (const qint64 pid = m_pid.load(); pid > 0)
        ::kill(-static_cast<pid_t>(pid), signal);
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
    if (m_process->state() != QProcess::NotRunning ||
        m_process->exitStatus() != QProcess::CrashExit)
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
