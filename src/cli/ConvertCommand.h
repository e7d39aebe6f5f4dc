#pragma once

#include "engine/EngineOptions.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <memory>

namespace orv {

class Automation;

// The command line of orvalis-convert.
struct ConvertArguments {
    enum class Action { Convert, Help, Version, Error };
    Action action = Action::Convert;
    QString error;                              // for Action::Error
    bool beside = true;                         // --beside (the default) or --out DIR
    QString outDir;                             // --out
    QString extension = QStringLiteral("pptx"); // --ext, for folders
    bool yes = false;                           // --yes
    int jobs = 1;                               // --jobs; engineCount() when not given
    int shardIndex = 0;                         // --shard INDEX/COUNT
    int shardCount = 1;
    QString report;            // --report FILE ("-": standard output); empty for none
    bool skipUpToDate = false; // --skip-up-to-date
    bool verify = false;       // --verify
    EngineLimits limits;       // --timeout, --memory-limit
    QStringList paths;
};

ConvertArguments parseConvertArguments(const QStringList& arguments);

QString convertUsage();

// Where the command talks to its user.
struct ConsoleStreams {
    FILE* out = stdout;
    FILE* err = stderr;
    FILE* in = stdin;
};

// Memory sizes as the command line takes them: a number of bytes, or with K, M, G or T (powers of
// 1024; "4G", "512M", "1.5G"); nullopt when the text is not one or names no memory.
std::optional<qint64> parseMemorySize(const QString& text);

// Makes an automation component whose engines keep to the given limits.
using LimitedAutomationFactory = std::function<std::unique_ptr<Automation>(const EngineLimits&)>;

// Runs orvalis-convert: 0 when every file converted, 1 when any failed, 2 for bad arguments,
// 3 when it did not start (another engine runs and the question was not answered yes), 128 + N
// when signal N stopped it. Each job (--jobs) converts with an automation component of its
// own from `makeAutomation`, on a thread of its own. Where engines cannot be kept off the
// network, it says so once on stderr.
int runConvertCommand(const QStringList& arguments, const LimitedAutomationFactory& makeAutomation,
                      const ConsoleStreams& streams = {});

} // namespace orv
