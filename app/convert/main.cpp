#include "convert/ConvertCommand.h"
#include "convert/EngineAutomation.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const std::unique_ptr<orv::Automation> automation = orv::makeEngineAutomation();
    return orv::runConvertCommand(arguments, *automation);
}
