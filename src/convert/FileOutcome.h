#pragma once

#include "base/ErrorReport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

// What became of one source file in a run.
struct FileOutcome {
    QString source; // the path as the list held it
    // Where the result was (or was to be) written; empty when no name was worked out.
    QString output;
    // The plain name was taken by an earlier file of the same run, so `output` is "x (2).ppt"...
    bool renamed = false;
    // Empty when the file converted.
    QList<ErrorTrap::Failure> failures;
    // What a check of the result found missing against the source, each for a person to read.
    QStringList losses;

    bool converted() const { return failures.isEmpty(); }
    // The first failure's description; empty for a converted file.
    QString reason() const {
        return failures.isEmpty() ? QString() : failures.first().error.description();
    }
};

} // namespace orv
