// Dropping many files from one big folder: 4,000 files dropped from a folder of 20,000 against
// 4,000 dropped from a folder of 4,000 (every file of it). Each dropped item is a concrete path,
// so the size of the folder it lies in should not matter. Prints the medians and their ratio.
//
//   bench_drop [--dropped N] [--big N] [--runs N]

#include "BenchSupport.h"
#include "base/Interaction.h"
#include "filelist/DropIntake.h"
#include "filelist/FileList.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of `count` empty decks; their paths in creation order.
QStringList makeFolder(const QString& folder, int count) {
    ::mkdir(QFile::encodeName(folder).constData(), 0755);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path =
            folder + QStringLiteral("/deck %1.pptx").arg(i, 6, 10, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0 && ::close(fd) == 0)
            paths.append(path);
    }
    return paths;
}

// `n` paths spread evenly over `all`, so that they lie all through the folder's listing.
QStringList spread(const QStringList& all, int n) {
    QStringList picked;
    picked.reserve(n);
    const double step = static_cast<double>(all.size()) / n;
    for (int i = 0; i < n; ++i)
        picked.append(all.at(static_cast<qsizetype>(i * step)));
    return picked;
}

double timeDrop(const QStringList& items, qsizetype* entries) {
    bench::AnsweringInteraction ui;
    orv::FileList list;
    QElapsedTimer timer;
    timer.start();
    orv::addDroppedItems(list, items, ui, nullptr);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    *entries = list.count();
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("dropped"), QStringLiteral("Files dropped."),
                      QStringLiteral("n"), QStringLiteral("4000")});
    parser.addOption({QStringLiteral("big"), QStringLiteral("Files in the big folder."),
                      QStringLiteral("n"), QStringLiteral("20000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Timed runs of each."),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.process(app);
    const int dropped = std::max(1, parser.value(QStringLiteral("dropped")).toInt());
    const int big = std::max(dropped, parser.value(QStringLiteral("big")).toInt());
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    QTemporaryDir temp;
    const QStringList fromSmall = makeFolder(temp.path() + QStringLiteral("/small"), dropped);
    const QStringList fromBig =
        spread(makeFolder(temp.path() + QStringLiteral("/big"), big), dropped);

    QList<double> small, large;
    qsizetype smallEntries = 0, largeEntries = 0;
    // One untimed round of each warms the caches.
    timeDrop(fromSmall, &smallEntries);
    timeDrop(fromBig, &largeEntries);
    for (int i = 0; i < runs; ++i) {
        small.append(timeDrop(fromSmall, &smallEntries));
        large.append(timeDrop(fromBig, &largeEntries));
    }
    const double a = bench::median(small);
    const double b = bench::median(large);
    QTextStream out(stdout);
    out << dropped << " dropped from a folder of " << dropped << ": " << QString::number(a, 'f', 1)
        << " ms (" << smallEntries << " entries)\n"
        << dropped << " dropped from a folder of " << big << ": " << QString::number(b, 'f', 1)
        << " ms (" << largeEntries << " entries)\n"
        << "ratio " << QString::number(b / a, 'f', 2) << " (at most 1.5 wanted)\n";
    return 0;
}
