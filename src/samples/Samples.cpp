/*
 * Keeps and restores the list of shipped sample files. SaveSampleSnapshot lists the samples folder
 * and stores the full paths, joined and scrambled, as one setting. AddSampleFiles later reads that
 * setting back, unscrambles and splits it, and adds each path that still exists to the file list.
 * Both derive the folder from the program folder the caller passes in.
 */
#include "samples/Samples.h"

#include "base/AppInfo.h"
#include "base/Interaction.h"
#include "base/RunError.h"
#include "base/SettingKeys.h"
#include "base/Settings.h"
#include "filelist/FileList.h"
#include "folders/AddFolder.h"
#include "folders/PathHelpers.h"
#include "samples/Scramble.h"

#include <QUrl>

namespace orv {

namespace {} // namespace

QString samplesFolder(const QString& programFolder) {
    return programFolder + kSeparator + QStringLiteral("Samples");
}

void SaveSampleSnapshot(const QString& programFolder) {
    const QString folder = samplesFolder(programFolder);
    QStringList names;
    // A missing folder leaves names empty, so the record written is the scrambled form of "",
    // which is itself "". Any other error propagates before the setting is written, so the old
    // record stays.
    try {
        names = ListFilesInFolder(folder, QStringLiteral("*.*")).elements();
    } catch (const RunError& e) {
        // No samples folder is an empty one; anything else is worth the error box.
        if (e.number() != err::PathNotFound && e.number() != err::FileNotFound)
            throw;
    }
    QStringList paths;
    for (const QString& name : std::as_const(names))
        if (!name.isEmpty())
            paths.append(folder + kSeparator + name);
    writeSetting(settingKey::kSampleRecord,
                 ScrambleText(paths.join(QLatin1Char('|')), kScrambleKey));
}

QString openSamplesQuestion() {
    return QStringLiteral("Would you like this software to open the folder where these sample "
                          "files are stored (so that you can view them before working with "
                          "them)?");
}

void AddSampleFiles(FileList& list, Interaction& ui, QWidget* owner, const QString& programFolder) {
    // Without a record the default "False" unscrambles to no existing file: nothing is added.
    const QString record = readSetting(settingKey::kSampleRecord, booleanText(false));
    // An empty record splits into one empty piece, which FileExistsByDate rejects.
    const QStringList pieces = UnscrambleText(record, kScrambleKey).split(QLatin1Char('|'));
    for (const QString& piece : pieces)
        if (FileExistsByDate(piece) && !IsInList(list, piece))
            list.add(piece);
    // The question is asked even when no sample was added.
    if (msgBox(ui, owner, openSamplesQuestion(), MsgButtons::YesNo) == MsgAnswer::Yes)
        ui.openUrl(QUrl::fromLocalFile(samplesFolder(programFolder) + kSeparator));
}

} // namespace orv
