// A file's work in the engine, call by call: two engines side by side, one opening decks as a
// document model alone (the program's way) and one opening them through the desktop with a
// hidden frame and view (the plain way), convert every .pptx of a corpus to .ppt, the two taking
// turns file by file. Prints for each way the engine calls per file, the time of the open, the
// save and the close, the engine's own CPU time, and their ratios; then whether the results are
// the same: their bytes, and else what a check of each result reads (slides, texts, pictures,
// fills).
//
// Usage: build/bench/bench_engineopen CORPUS_DIR [ROUNDS]

#include "engine/Engine.h"
#include "engine/EngineDocuments.h"
#include "engine/EngineVerify.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

// The CPU time a process has used so far, in seconds.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name (in parentheses, which may hold spaces).
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    static const double tick = double(::sysconf(_SC_CLK_TCK));
    return (f.value(11).toLongLong() + f.value(12).toLongLong()) / tick;
}

struct Way {
    const char* name;
    std::shared_ptr<orv::Engine> engine;
    int calls = 0;
    double open = 0, save = 0, close = 0, cpu = 0;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_engineopen CORPUS_DIR [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    QStringList decks;
    for (const QFileInfo& fi :
         QDir(QString::fromLocal8Bit(argv[1]))
             .entryInfoList({QStringLiteral("*.pptx")}, QDir::Files, QDir::Name))
        decks << fi.absoluteFilePath();
    if (decks.isEmpty()) {
        std::fprintf(stderr, "no .pptx files in %s\n", argv[1]);
        return 2;
    }
    QTemporaryDir work;
    Way ways[2] = {{"model alone", nullptr}, {"framed (plain)", nullptr}};
    for (int w = 0; w < 2; ++w) {
        orv::EngineOptions options = orv::EngineOptions::defaults();
        options.profileRoot = work.filePath(QStringLiteral("profiles"));
        options.recordFolder = work.filePath(QStringLiteral("record"));
        options.framedOpen = w == 1;
        Way* way = &ways[w];
        options.beforeCall = [way](orv::Engine&, const QString&) { ++way->calls; };
        way->engine = orv::Engine::start(options);
        QDir().mkpath(work.filePath(QString::number(w)));
    }
    // A first file each, so that neither pays for what an engine does once.
    for (Way& way : ways) {
        const orv::LoadedPresentation p = orv::openPresentation(*way.engine, decks.first());
        orv::closeDocument(*way.engine, p.document);
        way.calls = 0;
    }

    int files = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QString& deck : decks) {
            ++files;
            // Alternate which way goes first, so that neither always finds the other's caches.
            for (int i = 0; i < 2; ++i) {
                Way& way = ways[(i + files) % 2];
                const int w = int(&way - ways);
                const QString out = work.filePath(
                    QStringLiteral("%1/%2.ppt").arg(w).arg(QFileInfo(deck).completeBaseName()));
                const double cpu0 = cpuSeconds(way.engine->pid());
                QElapsedTimer t;
                t.start();
                const orv::LoadedPresentation p = orv::openPresentation(*way.engine, deck);
                way.open += t.nsecsElapsed() / 1e9;
                t.restart();
                orv::savePresentation(*way.engine, p, out);
                way.save += t.nsecsElapsed() / 1e9;
                t.restart();
                orv::closeDocument(*way.engine, p.document);
                way.close += t.nsecsElapsed() / 1e9;
                way.cpu += cpuSeconds(way.engine->pid()) - cpu0;
            }
        }
    }

    std::printf("decks: %lld, files converted by each way: %d\n", qlonglong(decks.size()), files);
    std::printf("%-16s %8s %9s %9s %9s %9s %10s\n", "per file", "calls", "open s", "save s",
                "close s", "wall s", "engine CPU");
    for (const Way& w : ways)
        std::printf("%-16s %8.1f %9.3f %9.3f %9.3f %9.3f %10.3f\n", w.name, double(w.calls) / files,
                    w.open / files, w.save / files, w.close / files,
                    (w.open + w.save + w.close) / files, w.cpu / files);
    const double wall0 = ways[0].open + ways[0].save + ways[0].close;
    const double wall1 = ways[1].open + ways[1].save + ways[1].close;
    std::printf("ratio model alone / framed: open %.2f, wall %.2f, engine CPU %.2f\n",
                ways[0].open / ways[1].open, wall0 / wall1, ways[0].cpu / ways[1].cpu);

    // The same results: the same bytes, or else the same slides, texts, pictures and fills.
    int sameBytes = 0, sameFacts = 0, differ = 0;
    orv::Engine& reader = *ways[1].engine;
    for (const QString& deck : decks) {
        const QString name = QFileInfo(deck).completeBaseName() + QStringLiteral(".ppt");
        const QString a = work.filePath(QStringLiteral("0/") + name);
        const QString b = work.filePath(QStringLiteral("1/") + name);
        if (readAll(a) == readAll(b)) {
            ++sameBytes;
            continue;
        }
        const orv::LoadedPresentation pa = orv::openPresentation(reader, a);
        const orv::LoadedPresentation pb = orv::openPresentation(reader, b);
        const orv::DeckFacts fa =
            orv::readDeckFacts(reader, pa.document, QStringLiteral("read"), orv::FieldTexts::Kept);
        const orv::DeckFacts fb =
            orv::readDeckFacts(reader, pb.document, QStringLiteral("read"), orv::FieldTexts::Kept);
        orv::closeDocument(reader, pa.document);
        orv::closeDocument(reader, pb.document);
        const QStringList lost = orv::describeLosses(fb, fa) + orv::describeLosses(fa, fb);
        if (lost.isEmpty()) {
            ++sameFacts;
            std::printf("%s: other bytes, the same when read back\n", qPrintable(name));
        } else {
            ++differ;
            std::printf("%s differs: %s\n", qPrintable(name), qPrintable(lost.join(u"; ")));
        }
    }
    std::printf("results: %d the same bytes, %d the same when read back, %d differ\n", sameBytes,
                sameFacts, differ);
    return differ ? 1 : 0;
}
