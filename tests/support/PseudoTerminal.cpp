/*
 * Runs a program on a pseudo-terminal of the given width and 24 rows, collects all it writes
 * there, and reports its exit status. The status is -1 when it is killed after the timeout and -2
 * when it did not exit normally. A failed forkpty returns a default TerminalRun.
 */
#include "support/PseudoTerminal.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace orv::test {

TerminalRun runOnTerminal(const QString& program, const QList<QByteArray>& arguments,
                          const QStringList& environment, const QString& workingFolder, int columns,
                          int timeoutMs) {
    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    QList<QByteArray> argumentBytes{QFile::encodeName(program)};
    argumentBytes += arguments;
    std::vector<char*> argv;
    for (QByteArray& a : argumentBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QList<QByteArray> environmentBytes;
    for (const QString& e : environment)
        environmentBytes.append(QFile::encodeName(e));
    std::vector<char*> envp;
    for (QByteArray& e : environmentBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingFolder);

    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return {};
    if (pid == 0) {
        termios t{};
        // Turning off output processing keeps the bytes as written, e.g. "\n" does not become
        // "\r\n".
        if (::tcgetattr(STDIN_FILENO, &t) == 0) {
            t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
        }
        // Exit codes 126 for an unusable folder and 127 for a failed exec tell the two apart.
        // execve searches no PATH, so `program` must be a path, and `environment` replaces the
        // whole environment.
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    TerminalRun run;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    bool ended = false;
    // Read until the program has ended and the terminal has nothing more; engines it started
    // may still hold the terminal open for a moment, so its closing is not waited for.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Polls every 100 ms while the program runs, then waits 200 ms for further output once it
        // has ended.
        const int ready = ::poll(&p, 1, ended ? 200 : 100);
        if (ready > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.output.append(buffer, n);
                continue;
            }
        }
        // After the end, a quiet poll or one without readable data, such as a hang-up, ends the
        // reading.
        if (ended && (ready == 0 || !(p.revents & POLLIN)))
            break;
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        // The output read so far is kept in the returned run.
        if (!ended && clock.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(master);
            run.exitCode = -1;
            return run;
        }
    }
    ::close(master);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    return run;
}

} // namespace orv::test
