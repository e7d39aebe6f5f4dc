// The window's conversion run. The real main window, offscreen, converts every .pptx of a corpus
// (bench/make-corpus) with as many engines as it chooses; in the same run one
// `soffice --convert-to ppt` process converts the same decks. Prints both times and their ratio.
// With a large deck (bench/make-large-deck), it also converts that deck beside a few others and
// prints the longest time the window's event loop was kept from running meanwhile.
//
// Usage: build/bench/bench_windowrun CORPUS_DIR [LARGE_DECK]
//   SOFFICE          the reference (default: soffice)
//   ORVALIS_ENGINES  the window's engine count (default: from cores and free memory)

#include "BenchSupport.h"
#include "base/Interaction.h"
#include "convert/EngineCount.h"
#include "engine/EngineAutomation.h"
#include "filelist/FileList.h"
#include "window/MainWindow.h"
#include "window/Platform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

struct WindowRun {
    double seconds = 0;
    double longestBlockMs = 0;
    int errors = 0;
};

// Builds the window, converts `decks` into `out` and closes it; the time counts from the
// window's construction (its engine starts then) to "Done.".
WindowRun runWindow(const QStringList& decks, const QString& out) {
    WindowRun result;
    QElapsedTimer clock;
    clock.start();
    orv::DesktopPlatform platform;
    bench::AnsweringInteraction ui;
    ui.tellNotices = false;
    const std::unique_ptr<orv::Automation> automation = orv::makeEngineAutomation();
    orv::MainWindow window({ui, *automation, platform, [] { return orv::makeEngineAutomation(); }});
    if (!window.load()) {
        std::fprintf(stderr, "the window did not start\n");
        std::exit(1);
    }
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(out);
    for (const QString& d : decks)
        window.fileList().add(d);

    // The event loop's pulse: a timer that should fire every 5 ms.
    QElapsedTimer pulse;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        result.longestBlockMs = std::max(result.longestBlockMs, pulse.nsecsElapsed() / 1e6);
        pulse.restart();
    });
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.isConverting())
            loop.quit();
    });
    pulse.start();
    beat.start();
    QTimer::singleShot(0, &window, [&] { window.startConverting(); });
    poll.start();
    loop.exec();
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.errors = ui.errorBoxes;
    return result;
}

double runSoffice(const QString& soffice, const QString& profile, const QStringList& decks,
                  const QString& out) {
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + profile,
                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                 QStringLiteral("ppt"), QStringLiteral("--outdir"), out} +
                         decks);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        std::fprintf(stderr, "soffice failed\n");
    return clock.nsecsElapsed() / 1e9;
}

int made(const QString& folder) {
    return static_cast<int>(QDir(folder).entryList({QStringLiteral("*.ppt")}, QDir::Files).size());
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_windowrun CORPUS_DIR [LARGE_DECK]\n");
        return 2;
    }
    QDir corpus(args[1]);
    QStringList decks;
    for (const QString& name :
         corpus.entryList({QStringLiteral("*.pptx")}, QDir::Files, QDir::Name))
        decks << corpus.absoluteFilePath(name);
    if (decks.isEmpty()) {
        std::fprintf(stderr, "no .pptx files in %s\n", qPrintable(args[1]));
        return 2;
    }
    const QString soffice = qEnvironmentVariableIsSet("SOFFICE") ? qEnvironmentVariable("SOFFICE")
                                                                 : QStringLiteral("soffice");

    QTemporaryDir work;
    // The window's settings go to a folder of their own, never the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       work.filePath(QStringLiteral("settings")));
    auto folder = [&](const QString& name) {
        QDir().mkpath(work.filePath(name));
        return work.filePath(name);
    };

    // Both start from profiles that exist already, as on a machine in daily use.
    const QString profile = folder(QStringLiteral("soffice-profile"));
    runSoffice(soffice, profile, {decks.first()}, folder(QStringLiteral("warm-s")));
    runWindow({decks.first()}, folder(QStringLiteral("warm-w")));

    const WindowRun w = runWindow(decks, folder(QStringLiteral("window")));
    const double s = runSoffice(soffice, profile, decks, folder(QStringLiteral("soffice")));
    const int n = static_cast<int>(decks.size());
    std::printf("decks:                         %d\n", n);
    std::printf("window, %d engine(s)           %6.2f s  (%d of %d converted)\n",
                orv::engineCount(), w.seconds, made(folder(QStringLiteral("window"))), n);
    std::printf("soffice --convert-to ppt       %6.2f s  (%d of %d converted)\n", s,
                made(folder(QStringLiteral("soffice"))), n);
    std::printf("ratio window / soffice:        %6.2f\n", w.seconds / s);
    std::printf("longest event-loop block:      %6.1f ms\n", w.longestBlockMs);

    if (args.size() > 2) {
        const QStringList withLarge =
            QStringList{QFileInfo(args[2]).absoluteFilePath()} + decks.mid(0, 3);
        const WindowRun large = runWindow(withLarge, folder(QStringLiteral("large")));
        std::printf("large deck and 3 others:       %6.2f s  (%d of %d converted)\n", large.seconds,
                    made(folder(QStringLiteral("large"))), int(withLarge.size()));
        std::printf("longest event-loop block:      %6.1f ms\n", large.longestBlockMs);
    }
    return 0;
}
