// From start to a visible, usable window. Each start is a new process that does what the program
// does (the real main window, components, start-up and engine check), with a fresh home folder
// (no settings, no engine profile) and with a used one (a home the program ran in before). A
// start counts until the window is exposed and its event loop has turned once; then the process
// watches its event loop for two seconds while the engine starts and reports the longest block.
// Measured in the same run, taking turns: a bare Qt window (the floor of any start) and the
// window with the engine checked before it shows (the order the program had before).
//
// Usage: build/bench/bench_windowstart [ROUNDS]      (default 5; run under xvfb-run for a real
//                                                      X display, else offscreen)

#include "BenchSupport.h"
#include "convert/Automation.h"
#include "engine/EngineAutomation.h"
#include "window/MainWindow.h"
#include "window/Platform.h"
#include "window/Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

// The desktop, with the program's folder of the build tree (the files beside the program).
class BuildTreePlatform final : public orv::ShellPlatform {
public:
    QString programFolder() const override { return QStringLiteral(ORVALIS_PROGRAM_DIR); }
    QString desktopLocation() const override { return m_desktop.desktopLocation(); }
    double randomUnit() override { return m_desktop.randomUnit(); }
    QPoint cursorPos() const override { return m_desktop.cursorPos(); }

private:
    orv::DesktopPlatform m_desktop;
};

// In the child: calls `ready` once `w` is exposed and the event loop has turned; then prints the
// longest event-loop block over `watchMs` and ends the program.
void reportWhenUsable(QWidget& w, int watchMs) {
    auto* poll = new QTimer(&w);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, [poll, &w, watchMs] {
        if (!w.windowHandle() || !w.windowHandle()->isExposed())
            return;
        poll->stop();
        QTimer::singleShot(0, &w, [&w, watchMs] {
            std::printf("usable\n");
            std::fflush(stdout);
            auto* pulse = new QElapsedTimer;
            auto* longest = new double(0);
            pulse->start();
            auto* beat = new QTimer(&w);
            beat->setInterval(5);
            QObject::connect(beat, &QTimer::timeout, [pulse, longest] {
                *longest = std::max(*longest, pulse->nsecsElapsed() / 1e6);
                pulse->restart();
            });
            beat->start();
            QTimer::singleShot(watchMs, &w, [longest] {
                std::printf("block %.1f\n", *longest);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
    });
    poll->start();
}

int child(const QString& mode) {
    int argc = 1;
    char name[] = "bench_windowstart";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("orvalis"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (mode == QLatin1String("bare")) {
        QWidget w;
        w.resize(536, 482);
        w.show();
        reportWhenUsable(w, 0);
        return app.exec();
    }
    BuildTreePlatform platform;
    bench::AnsweringInteraction ui;
    const std::unique_ptr<orv::Automation> automation = orv::makeEngineAutomation();
    orv::MainWindow window({ui, *automation, platform, [] { return orv::makeEngineAutomation(); }});
    if (!window.load())
        return 1;
    if (mode == QLatin1String("check-first")) {
        // The engine is started and checked before the window shows.
        const std::unique_ptr<orv::Automation> checking = orv::makeEngineAutomation();
        if (!orv::powerPointUnavailableText(*checking).isEmpty())
            return 1;
    }
    window.show();
    if (mode == QLatin1String("window"))
        window.checkEngineStarts();
    reportWhenUsable(window, 2000);
    const int code = app.exec();
    window.workers().stop();
    return code;
}

struct Start {
    double ms = 0;
    double blockMs = 0;
};

// Starts a child in `home` and times it until its window is usable.
Start startOnce(const QString& mode, const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const QString& dir :
         {QStringLiteral("CONFIG"), QStringLiteral("CACHE"), QStringLiteral("DATA")})
        env.insert(QStringLiteral("XDG_%1_HOME").arg(dir), home + QLatin1Char('/') + dir.toLower());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home + QStringLiteral("/Desktop"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Start s;
    QElapsedTimer clock;
    clock.start();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    while (p.waitForReadyRead(60000) || p.state() == QProcess::Running) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line == "usable")
                s.ms = clock.nsecsElapsed() / 1e6;
            else if (line.startsWith("block "))
                s.blockMs = line.mid(6).toDouble();
        }
        if (p.state() != QProcess::Running)
            break;
    }
    p.waitForFinished(60000);
    if (s.ms == 0)
        std::fprintf(stderr, "the %s start did not show a window\n", qPrintable(mode));
    return s;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLatin1(argv[2]));
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir work;
    const QString used = work.filePath(QStringLiteral("used-home"));
    // A used home: the program ran there before, its engine profile made.
    startOnce(QStringLiteral("window"), used);

    const QStringList modes = {QStringLiteral("bare"), QStringLiteral("window"),
                               QStringLiteral("check-first")};
    std::printf("%-30s %10s %10s %14s\n", "start to a usable window", "fresh ms", "used ms",
                "longest block");
    QMap<QString, QList<double>> fresh, again, blocks;
    int n = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QString& mode : modes) {
            const Start f = startOnce(mode, work.filePath(QStringLiteral("fresh-%1").arg(++n)));
            const Start u = startOnce(mode, used);
            fresh[mode] << f.ms;
            again[mode] << u.ms;
            blocks[mode] << std::max(f.blockMs, u.blockMs);
        }
    }
    const char* labels[] = {"bare Qt window", "the program's window", "engine checked before it"};
    for (int i = 0; i < modes.size(); ++i) {
        const QString& m = modes[i];
        QList<double> b = blocks[m];
        std::printf("%-30s %10.0f %10.0f %11.0f ms\n", labels[i], bench::median(fresh[m]),
                    bench::median(again[m]), *std::max_element(b.begin(), b.end()));
    }
    const auto ratio = [&](const QMap<QString, QList<double>>& t, const QString& a,
                           const QString& b) { return bench::median(t[a]) / bench::median(t[b]); };
    std::printf("ratio window / bare window:     fresh %.2f, used %.2f\n",
                ratio(fresh, modes[1], modes[0]), ratio(again, modes[1], modes[0]));
    std::printf("ratio window / checked before:  fresh %.2f, used %.2f\n",
                ratio(fresh, modes[1], modes[2]), ratio(again, modes[1], modes[2]));
    std::printf("medians of %d rounds, each start a new process\n", rounds);
    return 0;
}
