#include "convert/EngineProcess.h"

#include "convert/EngineRecord.h"
#include "shell/RunError.h"

#include <QDir>
#include <QProcess>
#include <QUrl>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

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
    m_process->setChildProcessModifier([parent] {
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
