#include "cli/ConvertCommand.h"
#include "engine/EngineAutomation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The arguments as bytes: QCoreApplication::arguments() would mangle a name that is no
    // valid UTF-8, and the command tells such names apart.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return orv::runConvertCommand(arguments, [](const orv::EngineLimits& limits) {
        return orv::makeEngineAutomation(limits);
    });
}
