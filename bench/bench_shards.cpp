// Times what a shard of orvalis-convert does before its first conversion, against the folder walk
// alone on the same tree.
//
//   bench_shards [--folders N] [--files-per-folder N] [--shards N] [--runs N]
//
// The tree holds only presentations, half of them with an up-to-date result beside them. The
// reference is the walk that gathers them; the measured work is the same walk plus sorting,
// hashing every path to its shard, claiming every output name of the batch and, with
// --skip-up-to-date, comparing this shard's files with their results. Medians and their ratio
// are printed.

#include "BenchSupport.h"
#include "base/Interaction.h"
#include "cli/ResultOrigin.h"
#include "cli/Shards.h"
#include "convert/OutputNames.h"
#include "convert/OutputOptions.h"
#include "filelist/AddAllInFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int buildTree(const QString& root, int folders, int perFolder) {
    int files = 0;
    for (int f = 0; f < folders; ++f) {
        const QByteArray dir = QFile::encodeName(root) + "/area " + QByteArray::number(f % 20) +
                               "/project-" + QByteArray::number(f);
        QDir().mkpath(QFile::decodeName(dir));
        for (int i = 0; i < perFolder; ++i) {
            // Many archives repeat names across folders: every tenth is "Presentation1".
            const QByteArray base =
                i % 10 == 0 ? QByteArray("Presentation1") : "deck " + QByteArray::number(i);
            if (i % 10 == 0 && i > 0)
                continue;
            if (bench::touch(dir + '/' + base + ".pptx"))
                ++files;
            // Half the decks have a result made from them, as a resumed run finds it.
            if (i % 2 == 0 && bench::touch(dir + '/' + base + ".ppt")) {
                const QString source = QFile::decodeName(dir + '/' + base + ".pptx");
                orv::recordOrigin(QFile::decodeName(dir + '/' + base + ".ppt"),
                                  {source.mid(root.size() + 1), *orv::stampOf(source)});
            }
        }
    }
    return files;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("folders"), QStringLiteral("Folders in the tree."),
                      QStringLiteral("n"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("files-per-folder"), QStringLiteral("Files per folder."),
                      QStringLiteral("n"), QStringLiteral("50")});
    parser.addOption({QStringLiteral("shards"), QStringLiteral("Shards of the batch."),
                      QStringLiteral("n"), QStringLiteral("8")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Timed runs of each."),
                      QStringLiteral("n"), QStringLiteral("7")});
    parser.process(app);

    QTemporaryDir temp;
    const QString root = temp.path() + QStringLiteral("/tree");
    const int files = buildTree(root, parser.value(QStringLiteral("folders")).toInt(),
                                parser.value(QStringLiteral("files-per-folder")).toInt());
    const int shards = std::max(1, parser.value(QStringLiteral("shards")).toInt());
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    QTextStream out(stdout);
    out << "tree: " << files << " .pptx at " << root << "\n";

    bench::AnsweringInteraction ui;
    const orv::FixedOutputOptions beside(false, true, QString());
    QList<double> walk, plan;
    qsizetype walked = 0, planned = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        walked = orv::GatherFolderFiles(root, QStringLiteral("pptx"), ui, nullptr, nullptr).size();
        walk << static_cast<double>(t.nsecsElapsed()) / 1e6;

        t.start();
        const QList<orv::BatchFile> all = orv::gatherBatchFiles({root}, QStringLiteral("pptx"), ui);
        orv::OutputNameClaims claims;
        const orv::BatchPlan p = orv::planBatch(all, beside, {0, shards}, true, claims);
        plan << static_cast<double>(t.nsecsElapsed()) / 1e6;
        planned = p.toConvert.size() + p.skipped.size();
    }
    const double w = bench::median(walk), p = bench::median(plan);
    out << "walk alone:              " << w << " ms (" << walked << " files)\n";
    out << "walk + shard 0/" << shards << " plan:    " << p << " ms (" << planned
        << " files in the shard)\n";
    out << "ratio plan/walk: " << (w > 0 ? p / w : 0.0) << "\n";
    return 0;
}
