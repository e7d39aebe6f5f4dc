// Filling the file list with 50,000 entries, one add at a time as the intake commands do, while
// the window's list control shows it. Reference: the same adds to the list with no control
// attached. Prints the times and their ratio.
//
// Usage: QT_QPA_PLATFORM=offscreen build/bench/bench_filelist [entries]

#include "filelist/FileList.h"
#include "filelist/ListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

QStringList paths(int n) {
    QStringList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("/home/user/Presentations/2021/Quarter %1/deck %2.pptx")
                   .arg(i % 4 + 1)
                   .arg(i, 6, 10, QLatin1Char('0'));
    return out;
}

// Best of three, in milliseconds.
template <class F> double best(F&& run) {
    double ms = 1e300;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        run();
        ms = std::min(ms, t.nsecsElapsed() / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    const QStringList texts = paths(n);

    const double reference = best([&] {
        orv::FileList list;
        for (const QString& t : texts)
            list.add(t);
    });

    orv::ListView view;
    view.resize(520, 169);
    view.show();
    QCoreApplication::processEvents();
    const double shown = best([&] {
        orv::FileList list;
        list.addColumn(QStringLiteral("PowerPoint File(s)"));
        view.setFileList(&list);
        for (const QString& t : texts)
            list.add(t);
        QCoreApplication::processEvents(); // the view lays out and paints once
        view.setFileList(nullptr);
    });

    std::printf("%d entries added one by one\n", n);
    std::printf("  list alone (reference): %9.1f ms\n", reference);
    std::printf("  list shown in the view: %9.1f ms\n", shown);
    std::printf("  ratio: %.2f\n", shown / reference);
    return 0;
}
