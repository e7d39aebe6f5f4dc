#pragma once

#include "engine/EngineOptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

// The command line of orvalis-convert.
struct ConvertArguments {
    enum class Action { Convert, Help, Version, Error };
    // How much the command tells while it runs; the summary and failures are always told.
    enum class Verbosity {
        Quiet,   // -q: nothing else
        Normal,  // the progress of the run
        Verbose, // -v: besides, each file's result as it ends
    };
    Action action = Action::Convert;
    QString error;                              // for Action::Error
    bool beside = true;                         // --beside (the default) or --out DIR
    QString outDir;                             // --out
    QString extension = QStringLiteral("pptx"); // --ext, for folders, without a leading dot
    bool yes = false;                           // --yes
    int jobs = 1;                               // --jobs; engineCount() when not given
    int shardIndex = 0;                         // --shard INDEX/COUNT
    int shardCount = 1;
    QString report;                          // --report FILE ("-": standard output); empty for none
    bool skipUpToDate = false;               // --skip-up-to-date
    bool verify = false;                     // --verify
    EngineLimits limits;                     // --timeout, --memory-limit
    Verbosity verbosity = Verbosity::Normal; // --quiet, --verbose: the last one given counts
    QStringList paths;
    // Path arguments whose bytes are no valid UTF-8, as given: no text names them, so they are
    // told as such instead of being looked for under a mangled name.
    QList<QByteArray> undecodablePaths;
};

// Options in the GNU forms: --out=DIR, --out DIR, -o DIR, -oDIR, short flags bundled (-yj2),
// options after paths, "--" ending the options.
ConvertArguments parseConvertArguments(const QStringList& arguments);
// The same, from the command line's bytes (argv without the program's name).
ConvertArguments parseConvertArguments(const QList<QByteArray>& nativeArguments);

QString convertUsage();
QString convertVersion();

// Memory sizes as the command line takes them: a number of bytes, or with K, M, G or T (powers of
// 1024; "4G", "512M", "1.5G"); nullopt when the text is not one or names no memory.
std::optional<qint64> parseMemorySize(const QString& text);

} // namespace orv
