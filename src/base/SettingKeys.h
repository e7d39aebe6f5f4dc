#pragma once

#include <QString>

namespace orv::settingKey {

// The names under which settings are stored. They are data that earlier versions wrote, not
// names for readers: keep them exactly.
inline const QString kSaveToFolder = QStringLiteral("Option1");
inline const QString kSaveBeside = QStringLiteral("Option2");
inline const QString kOutputFolder = QStringLiteral("Text1");
inline const QString kLastPickedOutputFolder = QStringLiteral("LastFolderDot");
inline const QString kLastScannedFolder = QStringLiteral("LastFolder");
inline const QString kExtension = QStringLiteral("Extension");
inline const QString kSampleRecord = QStringLiteral("Snapshot");

} // namespace orv::settingKey
