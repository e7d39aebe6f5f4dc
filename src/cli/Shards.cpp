/*
 * Splits a batch among processes and works out what one process converts. gatherBatchFiles turns
 * the arguments into absolute paths, each with a key that does not depend on where the tree is
 * mounted. planBatch then walks every gathered file in list order, claiming its output name before
 * asking which shard the key hashes to, so claims match across shards. Only this shard's files go
 * on to the up-to-date check, and only those not skipped get a stamp and a reason.
 */
#include "cli/Shards.h"

#include "convert/Converter.h"
#include "convert/OutputNames.h"
#include "filelist/AddAllInFolder.h"
#include "folders/AddFolder.h"
#include "folders/FolderOrder.h"
#include "folders/PathHelpers.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace orv {

std::optional<Shard> parseShard(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    // A missing slash (-1) and an empty index ("/3") both fail here; "1/3" gives index 1 of 3,
    // while "3/3" is rejected below because the index must stay under the count.
    if (slash <= 0)
        return std::nullopt;
    bool indexOk = false, countOk = false;
    const int index = text.left(slash).toInt(&indexOk);
    const int count = text.mid(slash + 1).toInt(&countOk);
    if (!indexOk || !countOk || count < 1 || index < 0 || index >= count)
        return std::nullopt;
    return Shard{index, count};
}

quint64 shardHash(const QString& key) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : key.toUtf8()) {
        // The cast keeps bytes of 0x80 and above from being sign-extended into the upper bits of
        // the hash.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

int shardOf(const QString& key, int count) {
    // A count of 0 or 1 puts everything in shard 0 without hashing; with a count of 3, the hash
    // modulo 3 picks shard 0, 1 or 2.
    return count <= 1 ? 0 : static_cast<int>(shardHash(key) % static_cast<quint64>(count));
}

QList<BatchFile> gatherBatchFiles(const QStringList& arguments, const QString& extension,
                                  Interaction& ui, PassedOver* passedOver) {
    QList<BatchFile> files;
    for (const QString& argument : arguments) {
        const QString path = QDir::toNativeSeparators(QDir::current().absoluteFilePath(argument));
        if (!IsFolder(path)) {
            // A file argument's key is the text as typed, not the absolute path, with only its
            // separators turned into "/".
            QString key = argument;
            if (kSeparator != QLatin1Char('/'))
                key.replace(kSeparator, QLatin1Char('/'));
            files.append({path, key});
            continue;
        }
        QList<BatchFile> found;
        for (const QString& file :
             sortedBelowFolder(path, GatherFolderFiles(path, extension, ui, nullptr, nullptr,
                                                       WalkHooks{{}, passedOver})))
            found.append({file, pathBelowFolder(path, file)});
        files.append(found);
    }
    return files;
}

BatchPlan planBatch(const QList<BatchFile>& files, const OutputOptions& options, Shard shard,
                    bool skipUpToDate, OutputNameClaims& claims) {
    BatchPlan plan;
    for (const BatchFile& file : files) {
        // The name the converter will work out and claim for this file.
        const QString wanted = CollapseBackslashes(outputPathFor(file.path, options));
        // A file with no output name claims nothing and skips the result check below, so it is
        // planned as Missing.
        const QString output = wanted.isEmpty() ? wanted : claims.claim(file.path, wanted).path;
        if (shardOf(file.key, shard.count) != shard.index)
            continue;
        const ResultState state = skipUpToDate && !output.isEmpty()
                                      ? resultState(file.path, file.key, output)
                                      : ResultState::Missing;
        if (state == ResultState::UpToDate) {
            plan.skipped.append({file.path, output});
            continue;
        }
        plan.toConvert.append(file.path);
        // The stamp is taken now, before conversion; a source whose stamp cannot be read is still
        // converted but gets no origin to record.
        if (const std::optional<SourceStamp> stamp = stampOf(file.path))
            plan.origins.insert(file.path, {file.key, *stamp});
        if (const QString why = reconvertReason(state); !why.isEmpty())
            plan.reconvertReasons.insert(file.path, why);
    }
    return plan;
}

} // namespace orv
