/*
 * Drives one file's conversion through the automation component and tells whether the application
 * already runs. convertFile runs each action as a numbered step of an ErrorTrap, so a failing step
 * is reported and the later steps still run. The output path comes from outputPathFor, is
 * collapsed, then claimed through OutputNameClaims before SaveAs, and the trap's failures end up
 * in the returned FileOutcome. WarnIfPowerPointOpen asks the user only when IsPowerPointOpen finds
 * a running instance.
 */
#include "convert/Converter.h"

#include "base/AppInfo.h"
#include "base/Interaction.h"
#include "convert/Automation.h"
#include "convert/OutputNames.h"
#include "convert/OutputOptions.h"
#include "folders/PathHelpers.h"

namespace orv {

namespace {

// Steps after a failed one still run, so an object that an earlier step failed to set reaches them
// as null; throwing here makes that an ObjectNotSet failure of the step instead of a null
// dereference.
template <class T> T& deref(const std::shared_ptr<T>& p) {
    if (!p)
        throw RunError(err::ObjectNotSet, QStringLiteral("Object variable not set"));
    return *p;
}

} // namespace

QString convertFileLocation() {
    return QStringLiteral("in Quarnet2021/08/31.PowerPoint1.DoItByFile ");
}

// Example: source "/d/deck.pptx" gives file name "deck.pptx", base "deck" and folder "/d/"; with
// saveToFolder on and folder "/out" the result is "/out", kSeparator, "deck.ppt". saveToFolder
// wins when both options are on.
QString outputPathFor(const QString& source, const OutputOptions& options) {
    const QString fileName = GetFileNamePart(source);
    const QString baseName = StripExtension(fileName);
    const QString sourceFolder = source.left(source.size() - fileName.size());
    if (options.saveToFolder())
        return options.outputFolder() + kSeparator + baseName + QStringLiteral(".ppt");
    if (options.saveBeside())
        return sourceFolder + baseName + QStringLiteral(".ppt");
    return QString();
}

FileOutcome convertFile(Automation& automation, Interaction& ui, QWidget* owner,
                        const OutputOptions& options, const QString& path,
                        OutputNameClaims* claims) {
    ErrorTrap trap(ui, owner, convertFileLocation());
    std::shared_ptr<ApplicationObject> created;
    std::shared_ptr<ApplicationObject> running;
    std::shared_ptr<PresentationObject> presentation;
    QString outputPath;

    // `created` is the instance made visible, while `running`, fetched from whatever instance
    // answers, opens the source and is the one quit at the end.
    trap.step(100, [&] { created = automation.CreateObject(kPowerPointProgId); });
    trap.step(102, [&] { running = automation.GetObject(kPowerPointProgId); });
    trap.step(104, [&] { deref(created).setVisible(true); });
    trap.step(106, [&] { presentation = deref(deref(running).Presentations()).Open(path); });
    // Lines 108 to 122 work out the name from the options as they stand now.
    trap.step(114, [&] { outputPath = outputPathFor(path, options); });
    FileOutcome outcome;
    outcome.source = path;
    trap.step(124, [&] {
        outputPath = CollapseBackslashes(outputPath);
        // An empty path claims no name, so it cannot push a later file of the run to a numbered
        // name.
        if (claims && !outputPath.isEmpty()) {
            const OutputNameClaims::Claim claim = claims->claim(path, outputPath);
            outputPath = claim.path;
            outcome.renamed = claim.renamed;
        }
    });
    outcome.output = outputPath;
    const bool saved = trap.step(126, [&] { deref(presentation).SaveAs(outputPath); });
    // A result that cannot be opened again did not convert; what it lacks is only reported.
    if (saved && options.verify())
        trap.step(127, [&] { outcome.losses = deref(presentation).Verify(outputPath); });
    trap.step(128, [&] { deref(running).Quit(); });
    outcome.failures = trap.failures();
    return outcome;
}

bool IsPowerPointOpen(Automation& automation) {
    try {
        const std::shared_ptr<ApplicationObject> app = automation.GetObject(kPowerPointProgId);
        // An error from GetObject, a null object or a different name all count as not open.
        return app && app->Name() == kPowerPointName;
    } catch (...) {
        return false;
    }
}

QString powerPointOpenWarning() {
    // Asked when an engine that another Orvalis process of this user is converting with answers.
    return QStringLiteral("Another Orvalis conversion may be running. It is recommended that you "
                          "let it finish first.\rClose its Orvalis window or stop "
                          "orvalis-convert with Ctrl+C if necessary.\r\n\r\nWould you like to "
                          "proceed anyway?");
}

bool WarnIfPowerPointOpen(Automation& automation, Interaction& ui, QWidget* owner) {
    if (!IsPowerPointOpen(automation))
        return false;
    return msgBox(ui, owner, powerPointOpenWarning(), MsgButtons::YesNo) != MsgAnswer::Yes;
}

} // namespace orv
