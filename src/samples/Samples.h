#pragma once

#include <QString>

class QWidget;

namespace orv {

class FileList;
class Interaction;

// The "Samples" folder beside the program.
QString samplesFolder(const QString& programFolder);

// Records which files the samples folder holds: their full paths joined with "|", scrambled,
// as the setting "Snapshot". A folder that is missing or empty records "".
void SaveSampleSnapshot(const QString& programFolder);

// "Load Sample/Example Files": adds every recorded sample that still exists and is not in the
// list yet, then offers to open the samples folder.
void AddSampleFiles(FileList& list, Interaction& ui, QWidget* owner, const QString& programFolder);

// The question asked after the samples are added.
QString openSamplesQuestion();

} // namespace orv
