#include "filelist/AddAllInFolder.h"

#include "base/AppInfo.h"
#include "base/ErrorReport.h"
#include "base/Interaction.h"
#include "base/Pointer.h"
#include "base/SettingKeys.h"
#include "base/Settings.h"
#include "filelist/FileList.h"
#include "folders/AddFolder.h"
#include "folders/FileAttributes.h"
#include "folders/FolderOrder.h"
#include "folders/PathHelpers.h"
#include "folders/SelectFolder.h"

#include <QFile>
#include <sys/stat.h>

namespace orv {

namespace {

constexpr int kHiddenArchive = attr::Hidden | attr::Archive;

// IsExistingFile(path) and an attribute value other than 34. One lstat answers both for an
// entry that is no link (its failure means the path does not resolve, so the open of the
// existence test would fail too); a link takes the two calls.
bool takesFile(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return IsExistingFile(path) && GetAttr(path) != kHiddenArchive;
    return !S_ISDIR(st.st_mode) &&
           attributesFrom(GetFileNamePart(path), st.st_mode, false) != kHiddenArchive;
}

QString extensionPrompt() {
    return QStringLiteral("Enter file extension to load:") + QLatin1String("\r\r") +
           QStringLiteral("(* for all files, txt for all txt files, doc for all doc files, etc.)");
}

} // namespace

QString addAllInFolderLocation() {
    return locationText(QStringLiteral("Quarnet"), QStringLiteral("Form1"),
                        QStringLiteral("PushButton6_Click"));
}

QStringList GatherFolderFiles(const QString& folder, const QString& extension, Interaction& ui,
                              QWidget* owner, ErrorTrap* trap, const WalkHooks& hooks) {
    return GatherFolderFiles(folder, extension, ui, owner, trap, systemFolderFacts(), hooks);
}

QStringList GatherFolderFiles(const QString& folder, const QString& extension, Interaction& ui,
                              QWidget* owner, ErrorTrap* trap, const FolderFacts& facts,
                              const WalkHooks& hooks) {
    // Without a trap a failing statement abandons what depends on it and reports nothing.
    auto step = [&](int line, auto&& statement) -> bool {
        if (trap)
            return trap->step(line, statement);
        try {
            statement();
            return true;
        } catch (...) {
            return false;
        }
    };
    auto test = [&](int line, auto&& condition) -> bool {
        if (trap)
            return trap->test(line, condition);
        try {
            return static_cast<bool>(condition());
        } catch (...) {
            return false;
        }
    };

    QStringList accepted;
    QStringList folders;
    step(116, [&] { folders = QStringList{folder + kSeparator}; });
    step(118, [&] { GetSubDirectories(folders, true, ui, owner, facts, hooks); });
    if (hooks.stopped())
        return accepted;
    const QString pattern = QStringLiteral("*.") + extension;
    const PathFlavour limits = facts.rules().limits;
    for (QString v : std::as_const(folders)) {
        step(122, [&] { v.chop(1); });
        // A folder whose listing failed contributes nothing, rather than the previous
        // folder's names.
        NameArray names;
        if (!step(124, [&] { names = ListFilesInFolder(v, pattern, hooks.passedOver); }) ||
            names.lowerBound() == 0)
            continue;
        for (int i = 1; i <= names.upperBound(); ++i) {
            const QString& name = names.at(i);
            if (test(128, [&] { return name.startsWith(QLatin1Char('~')); }))
                continue;
            QString path;
            step(130, [&] { path = v + kSeparator + name; });
            if (!pathFits(path, limits)) {
                if (hooks.passedOver)
                    hooks.passedOver->add(v + kSeparator, PassedOver::Reason::PathTooLong);
                continue;
            }
            if (test(134, [&] { return takesFile(path); }))
                step(134, [&] { accepted.append(CollapseBackslashes(path)); });
        }
    }
    return accepted;
}

void addAllInFolder(Interaction& ui, QWidget* owner, FileList& list,
                    const std::function<void(int)>& setMousePointer,
                    const std::function<bool()>& stopRequested) {
    ErrorTrap trap(ui, owner, addAllInFolderLocation());

    QString extension;
    trap.step(100, [&] {
        extension = ui.inputBox(owner, extensionPrompt(), appTitle(),
                                readSetting(settingKey::kExtension, QStringLiteral("pptx")));
    });
    if (trap.test(100, [&] { return !extension.isEmpty(); }))
        trap.step(104, [&] { writeSetting(settingKey::kExtension, extension); });
    if (trap.test(102, [&] { return extension.isEmpty(); }))
        return;

    QString folder;
    trap.step(106, [&] {
        folder = SelectFolder(ui, owner, QStringLiteral("Please select folder:"),
                              readSetting(settingKey::kLastScannedFolder, QString()));
    });
    if (trap.test(108, [&] { return folder.isEmpty(); }))
        return;
    QString chosen;
    trap.step(333, [&] { chosen = folder; });
    trap.step(334, [&] { writeSetting(settingKey::kLastScannedFolder, chosen); });

    trap.step(114, [&] { setMousePointer(pointer::Hourglass); });
    // The entries go in together: nothing yields while they are gathered after the walk, so
    // no one could have seen them arrive one by one, and a long list fills at once.
    // Sorted as the command line takes the same folder, not in the file system's own order.
    const QStringList files =
        sortedBelowFolder(folder, GatherFolderFiles(folder, extension, ui, owner, &trap,
                                                    WalkHooks{stopRequested, nullptr}));
    trap.step(134, [&] { list.addMany(files); });
    trap.step(138, [&] { setMousePointer(pointer::Default); });
}

} // namespace orv
