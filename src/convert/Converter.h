#pragma once

#include "convert/FileOutcome.h"

#include <QList>
#include <QString>

class QWidget;

namespace orv {

class Automation;
class Interaction;
class OutputNameClaims;
class OutputOptions;

// The location text of the converter's error box.
QString convertFileLocation();

// The output path of one source under the options, before separators are collapsed: the source
// name without its last extension plus ".ppt", in the folder `outputFolder` (option 1) or beside
// the source (option 2); "" when neither option is on.
QString outputPathFor(const QString& source, const OutputOptions& options);

// Converts one file: starts the application, opens the source, saves it as .ppt where the
// options say, with OutputOptions::verify() compares the result with the source (its losses go
// to the outcome), quits the application. Every failure is shown in the error box and absorbed;
// the outcome is returned for callers that show or count results. With `claims`, a name that an
// earlier file of the run was given is not written again (see OutputNameClaims).
FileOutcome convertFile(Automation& automation, Interaction& ui, QWidget* owner,
                        const OutputOptions& options, const QString& path,
                        OutputNameClaims* claims = nullptr);

// True when a running application answers with the expected name.
bool IsPowerPointOpen(Automation& automation);

// Warns when the application already runs; true when the user chose not to proceed.
bool WarnIfPowerPointOpen(Automation& automation, Interaction& ui, QWidget* owner);

// The warning's text.
QString powerPointOpenWarning();

} // namespace orv
