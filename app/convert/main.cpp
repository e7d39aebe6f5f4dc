#include "cli/ConvertCommand.h"
#include "engine/EngineAutomation.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return orv::runConvertCommand(arguments, [](const orv::EngineLimits& limits) {
        return orv::makeEngineAutomation(limits);
    });
}
