#pragma once

#include "cli/ResultOrigin.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

class Interaction;
class OutputNameClaims;
class OutputOptions;
class PassedOver;

// One of COUNT parts of a batch that separate processes or machines convert side by side.
struct Shard {
    int index = 0;
    int count = 1;
};

// "INDEX/COUNT" with 0 <= INDEX < COUNT; nothing for any other text.
std::optional<Shard> parseShard(const QString& text);

// The 64-bit FNV-1a hash of the key's UTF-8 bytes. Fixed for good: a batch split by one version
// must be split the same way by the next, or a resumed shard would take other files.
quint64 shardHash(const QString& key);

// The shard (0..count-1) of a file with this key.
int shardOf(const QString& key, int count);

// A file that the command's arguments name. `key` is what decides its shard: for a file found in
// a folder argument its path below that folder, for a file argument the path as given, both with
// "/" between names. It does not depend on where the folder is mounted, and no file's key
// changes when another file is added.
struct BatchFile {
    QString path; // absolute
    QString key;
};

// The files that `arguments` name, in a stable order: the arguments in the order given, the files
// of a folder argument sorted by key, so that every process that gathers the same tree lists it
// alike whatever order the file system hands the names out in.
QList<BatchFile> gatherBatchFiles(const QStringList& arguments, const QString& extension,
                                  Interaction& ui, PassedOver* passedOver = nullptr);

// What one process does with the gathered files.
struct BatchPlan {
    struct Skipped {
        QString source;
        QString output;
    };
    QStringList toConvert;  // this shard's files that need converting, in list order
    QList<Skipped> skipped; // this shard's files whose result is up to date
    // By source, for the files to convert: what their results are to record (the key and the
    // stamp each source has now), and why a result that exists is not taken as it is.
    QHash<QString, ResultOrigin> origins;
    QHash<QString, QString> reconvertReasons;
};

// Claims the output names of ALL files in list order, before any are left to other shards, so
// that every shard of every run hands the same file the same name (a later "x.pptx" of the batch
// always gets "x (2).ppt"); then keeps this shard's files, leaving out those whose result was
// made from this very file as it is now when `skipUpToDate` is set.
BatchPlan planBatch(const QList<BatchFile>& files, const OutputOptions& options, Shard shard,
                    bool skipUpToDate, OutputNameClaims& claims);

} // namespace orv
