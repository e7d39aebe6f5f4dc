#pragma once

#include "cli/ConvertArguments.h"
#include "engine/EngineOptions.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <memory>

namespace orv {

class Automation;

// Where the command talks to its user.
struct ConsoleStreams {
    FILE* out = stdout;
    FILE* err = stderr;
    FILE* in = stdin;
};

// Makes an automation component whose engines keep to the given limits.
using LimitedAutomationFactory = std::function<std::unique_ptr<Automation>(const EngineLimits&)>;

// Runs orvalis-convert: 0 when every file converted, 1 when any failed, 2 for bad arguments,
// 3 when it did not start (another engine runs and the question was not answered yes), 128 + N
// when signal N stopped it. Each job (--jobs) converts with an automation component of its
// own from `makeAutomation`, on a thread of its own. Where engines cannot be kept off the
// network, it says so once on stderr.
int runConvertCommand(const QList<QByteArray>& nativeArguments,
                      const LimitedAutomationFactory& makeAutomation,
                      const ConsoleStreams& streams = {});
// The same for arguments that are text already.
int runConvertCommand(const QStringList& arguments, const LimitedAutomationFactory& makeAutomation,
                      const ConsoleStreams& streams = {});

} // namespace orv
