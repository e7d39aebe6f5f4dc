// Times the add-all-in-folder command on a synthetic tree against `find` on the same tree.
//
//   bench_addfolder [--folders N] [--files-per-folder N] [--runs N] [--keep DIR]
//
// The tree has N folders three levels deep and the given number of files in each, a tenth of
// them presentations (".pptx" in mixed letter case). Each run presses the command (walk,
// listings, name and attribute tests, the file list filled) and runs `find TREE -iname
// '*.pptx'`; the medians and their ratio are printed, and those of the best runs. A second pair
// takes every file ("*" against `find TREE -type f`) into a list that a view shows, for the cost of
// a long list.

#include "BenchSupport.h"
#include "base/Interaction.h"
#include "filelist/AddAllInFolder.h"
#include "filelist/FileList.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TreeSize {
    int folders = 0;
    int files = 0;
    int presentations = 0;
};

// Three levels of folders below the root (10, 10 in each, the rest shared out), with `perFolder`
// files in every folder.
TreeSize buildTree(const QString& root, int folders, int perFolder) {
    TreeSize size;
    const int top = 10;
    const int mid = 10;
    const int leaf = std::max(1, (folders - 1 - top - mid * top + top * mid - 1) / (top * mid));
    int serial = 0;
    auto fill = [&](const QByteArray& dir) {
        ++size.folders;
        for (int i = 0; i < perFolder; ++i, ++serial) {
            QByteArray name;
            if (serial % 10 == 0) {
                name = (serial % 30 == 0 ? "Deck %1.PPTX" : "deck-%1.pptx");
                ++size.presentations;
            } else {
                static const char* const kinds[] = {
                    "notes-%1.txt", "sheet %1.xlsx",    "doc%1.docx", "old-%1.ppt", "img%1.png",
                    "README-%1",    "deck-%1.pptx.bak", "data%1.csv", "x%1.pdf"};
                name = kinds[serial % 9];
            }
            name.replace("%1", QByteArray::number(serial));
            if (bench::touch(dir + '/' + name))
                ++size.files;
        }
    };
    const QByteArray base = QFile::encodeName(root);
    fill(base);
    for (int a = 0; a < top; ++a) {
        const QByteArray da = base + "/Area " + QByteArray::number(a);
        ::mkdir(da.constData(), 0755);
        fill(da);
        for (int b = 0; b < mid; ++b) {
            const QByteArray db = da + "/project-" + QByteArray::number(b);
            ::mkdir(db.constData(), 0755);
            fill(db);
            for (int c = 0; c < leaf; ++c) {
                const QByteArray dc = db + "/v" + QByteArray::number(c);
                ::mkdir(dc.constData(), 0755);
                fill(dc);
            }
        }
    }
    return size;
}

// Milliseconds for one press of the command; `entries` receives the list's length.
double timeCommand(const QString& root, const QString& extension, bool withView,
                   qsizetype* entries) {
    bench::AnsweringInteraction ui;
    ui.input = extension;
    ui.folder = root;
    orv::FileList list;
    QTableView view;
    if (withView) {
        list.addColumn(QStringLiteral("File"));
        view.setModel(&list);
        view.show();
        QApplication::processEvents();
    }
    QElapsedTimer timer;
    timer.start();
    orv::addAllInFolder(ui, &view, list, [](int) {});
    if (withView)
        QApplication::processEvents(); // the view takes in the new rows
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    *entries = list.count();
    return ms;
}

double timeFind(const QStringList& arguments, qsizetype* lines) {
    QProcess find;
    find.setProgram(QStringLiteral("find"));
    find.setArguments(arguments);
    QElapsedTimer timer;
    timer.start();
    find.start();
    find.waitForFinished(-1);
    const QByteArray out = find.readAllStandardOutput();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    *lines = out.count('\n');
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("folders"), QStringLiteral("Folders in the tree."),
                      QStringLiteral("n"), QStringLiteral("5000")});
    parser.addOption({QStringLiteral("files-per-folder"), QStringLiteral("Files per folder."),
                      QStringLiteral("n"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Timed runs of each."),
                      QStringLiteral("n"), QStringLiteral("7")});
    parser.addOption({QStringLiteral("keep"),
                      QStringLiteral("Build the tree in this (new) folder and keep it."),
                      QStringLiteral("dir")});
    parser.process(app);

    // The command remembers its answers; keep them away from the user's settings.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

    QTemporaryDir temp;
    QString root = temp.path() + QStringLiteral("/tree");
    if (parser.isSet(QStringLiteral("keep")))
        root = QDir(parser.value(QStringLiteral("keep"))).absolutePath();
    QDir().mkpath(root);

    QElapsedTimer build;
    build.start();
    const TreeSize size = buildTree(root, parser.value(QStringLiteral("folders")).toInt(),
                                    parser.value(QStringLiteral("files-per-folder")).toInt());
    QTextStream out(stdout);
    out << "tree: " << size.folders << " folders, " << size.files << " files, "
        << size.presentations << " .pptx, built in " << build.elapsed() << " ms at " << root
        << "\n";

    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    struct Pair {
        const char* what;
        QString extension;
        bool withView;
        QStringList findArguments;
    };
    const QList<Pair> pairs{
        {"pptx",
         QStringLiteral("pptx"),
         false,
         {root, QStringLiteral("-iname"), QStringLiteral("*.pptx")}},
        {"all files, list in a view",
         QStringLiteral("*"),
         true,
         {root, QStringLiteral("-type"), QStringLiteral("f")}},
    };
    for (const Pair& p : pairs) {
        QList<double> ours, theirs;
        qsizetype entries = 0, lines = 0;
        // One untimed round of each warms the caches.
        timeCommand(root, p.extension, p.withView, &entries);
        timeFind(p.findArguments, &lines);
        for (int i = 0; i < runs; ++i) {
            ours.append(timeCommand(root, p.extension, p.withView, &entries));
            theirs.append(timeFind(p.findArguments, &lines));
        }
        const double a = bench::median(ours);
        const double b = bench::median(theirs);
        // On a shared machine the best runs show the cost with the least disturbance.
        const double bestA = *std::min_element(ours.begin(), ours.end());
        const double bestB = *std::min_element(theirs.begin(), theirs.end());
        out << p.what << ": command " << QString::number(a, 'f', 1) << " ms (" << entries
            << " entries), find " << p.findArguments.mid(1).join(u' ') << " "
            << QString::number(b, 'f', 1) << " ms (" << lines << " lines), ratio "
            << QString::number(a / b, 'f', 2) << "; best runs " << QString::number(bestA, 'f', 1)
            << " / " << QString::number(bestB, 'f', 1) << " ms, ratio "
            << QString::number(bestA / bestB, 'f', 2) << "\n";
        out.flush();
    }
    return 0;
}
