// orvalis-mkdeck: builds a presentation through the LibreOffice engine from a JSON description.
#include "base/RunError.h"
#include "engine/EnginePool.h"
#include "mkdeck/DeckBuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

using namespace orv;

// Exits with 0 on success; with 1 when the description cannot be read or parsed, or when the
// engine raises RunError; and with 2, from showHelp, when the count of positional arguments is
// wrong.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvalis-mkdeck"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds a presentation from a JSON description through the LibreOffice engine. The "
        "output format follows the extension of OUTPUT (.pptx, .ppt, .odp, .pdf, ...)."));
    parser.addHelpOption();
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("Encrypt the deck (.pptx and .odp only)."),
                                      QStringLiteral("text"));
    const QCommandLineOption example(
        QStringLiteral("example"),
        QStringLiteral("Build the built-in example instead of DESCRIPTION."));
    const QCommandLineOption printExample(
        QStringLiteral("print-example"), QStringLiteral("Print the built-in example description."));
    parser.addOptions({password, example, printExample});
    parser.addPositionalArgument(QStringLiteral("DESCRIPTION"),
                                 QStringLiteral("The deck, as JSON."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("The file to write."));
    parser.process(app);

    // --print-example is checked before the positional arguments, so it works with none given.
    if (parser.isSet(printExample)) {
        std::fputs(mkdeck::exampleDeckJson().constData(), stdout);
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    const bool useExample = parser.isSet(example);
    // With --example the only positional argument is OUTPUT. That is why the output name is taken
    // with args.last() below in both cases.
    if (args.size() != (useExample ? 1 : 2))
        parser.showHelp(2);

    // The example text is the default and is replaced only when a description file is read.
    QByteArray json = mkdeck::exampleDeckJson();
    if (!useExample) {
        QFile f(args.first());
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "orvalis-mkdeck: cannot read %s\n", qPrintable(args.first()));
            return 1;
        }
        json = f.readAll();
    }
    QString error;
    const auto description = mkdeck::parseDeckDescription(json, &error);
    if (!description) {
        std::fprintf(stderr, "orvalis-mkdeck: %s\n", qPrintable(error));
        return 1;
    }
    try {
        // The pool and engine are created inside the try, so a RunError raised while starting the
        // engine is reported as well. The engine is declared after the pool, so it is destroyed
        // before it.
        EnginePool pool(EngineOptions::defaults());
        const auto engine = pool.start();
        // An unset --password gives an empty string, which is passed on as the password.
        mkdeck::buildDeck(*engine, *description, args.last(), parser.value(password));
    } catch (const RunError& e) {
        std::fprintf(stderr, "orvalis-mkdeck: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
