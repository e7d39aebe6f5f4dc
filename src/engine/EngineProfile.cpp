/*
 * Prepares the engine's profile folders. acquire() takes the first numbered slot whose lock file
 * it can lock exclusively, keeps that descriptor open for as long as the slot object lives, and
 * then seeds the slot's settings file. seedProfile() rewrites user/registrymodifications.xcu so
 * that it carries the fixed settings of kSettings just before the closing tag: it first drops any
 * line that already sets one of them, and it writes only when the text has changed.
 * seedFirstStart() is called separately with the installation's program folder. isNew() looks for
 * a folder that only the office's own first start creates.
 */
#include "engine/EngineProfile.h"

#include "base/RunError.h"
#include "engine/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orv {

namespace {

// One configuration item: its node path, its property name, and the value written verbatim between
// the value tags. The strings are inserted without escaping.
struct Setting {
    const char* path;
    const char* name;
    const char* value;
};

constexpr Setting kSettings[] = {
    // Highest macro security, and no macro execution at all.
    {"/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3"},
    {"/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true"},
    // Documents from untrusted places may not fetch linked content.
    {"/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true"},
    // Never leave .~lock files beside the user's documents.
    {"/org.openoffice.Office.Common/Misc", "UseLocking", "false"},
    // Links of embedded spreadsheets: never update.
    {"/org.openoffice.Office.Calc/Content/Update", "Link", "1"},
};

// The part of an item that names the property, e.g.
// oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking". It is matched as a
// substring, so a line for the same property is found whatever its value or op.
QByteArray itemKey(const Setting& s) {
    return QByteArrayLiteral("oor:path=\"") + s.path + QByteArrayLiteral("\"><prop oor:name=\"") +
           s.name + '"';
}

// A complete one-line item with op fuse, in the one-item-per-line form that the next run's line
// filter finds and replaces.
QByteArray itemLine(const Setting& s) {
    return QByteArrayLiteral("<item ") + itemKey(s) +
           QByteArrayLiteral(" oor:op=\"fuse\"><value>") + s.value +
           QByteArrayLiteral("</value></prop></item>");
}

} // namespace

void seedProfile(const QString& folder) {
    const QString user = folder + QStringLiteral("/user");
    ensurePrivateFolder(user);
    const QString file = user + QStringLiteral("/registrymodifications.xcu");

    // A missing or unreadable file leaves old empty. An empty or truncated file lacks the closing
    // tag. Either way, a skeleton holding only the root element replaces whatever was there.
    QByteArray old;
    if (QFile f(file); f.open(QIODevice::ReadOnly))
        old = f.readAll();
    const QByteArray closing = QByteArrayLiteral("</oor:items>");
    if (!old.contains(closing))
        old = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                                "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n") +
              closing + '\n';

    // The engine writes one item per line; drop every line that sets one of ours.
    QList<QByteArray> lines = old.split('\n');
    // Removal comes before insertion, so each setting appears once. Running this on an already
    // seeded file takes the five lines out and puts the same five back.
    lines.removeIf([](const QByteArray& line) {
        for (const Setting& s : kSettings)
            if (line.contains(itemKey(s)))
                return true;
        return false;
    });
    QByteArray seeded;
    // The settings go just before the line that holds only the closing tag, once trimmed.
    for (const QByteArray& line : lines) {
        if (line.trimmed() == closing)
            for (const Setting& s : kSettings)
                seeded += itemLine(s) + '\n';
        seeded += line + '\n';
    }
    // Each line gained a newline, one more than the split had separators. For example, "a\nb\n"
    // splits into a, b and an empty line, becomes "a\nb\n\n", and the chop restores "a\nb\n".
    seeded.chop(1);
    // Unchanged text means no write, so a profile that is already seeded keeps its file and its
    // timestamp.
    if (seeded == old)
        return;

    // QSaveFile writes to a temporary file and renames it on commit, so the engine never reads a
    // half-written file. A failed open, a short write or a failed commit becomes a file-access
    // RunError.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(seeded) != seeded.size() || !out.commit())
        throw RunError(
            err::PathFileAccess,
            QStringLiteral("Cannot write the engine settings %1: %2").arg(file, out.errorString()));
}

namespace {

// The installation's build id, as the office reads it from program/versionrc; empty when unknown.
QByteArray installedBuildId(const QString& programFolder) {
    // For example, a line "buildid=xyz" yields xyz. Only the first such line counts.
    QFile version(programFolder + QStringLiteral("/versionrc"));
    if (!version.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : version.readAll().split('\n'))
        if (line.startsWith("buildid="))
            return line.mid(8).trimmed();
    return {};
}

// Hidden and system entries count too. A folder that does not exist lists nothing, so it counts as
// empty.
bool hasEntries(const QString& folder) {
    return !QDir(folder)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .isEmpty();
}

} // namespace

void seedFirstStart(const QString& folder, const QString& programFolder) {
    const QString extensions = folder + QStringLiteral("/user/extensions");
    const QString buildIdFile = extensions + QStringLiteral("/buildid");
    // An existing build id file means the profile is past its first start or was seeded already.
    if (QFileInfo::exists(buildIdFile))
        return;
    // Bundled extensions, and those installed for all users.
    const QString share = QFileInfo(programFolder + QStringLiteral("/../share")).absoluteFilePath();
    // If either folder has any entry, the restart has extensions to load, so it is left to happen.
    if (hasEntries(share + QStringLiteral("/extensions")) ||
        hasEntries(share + QStringLiteral("/uno_packages/cache/uno_packages")))
        return;
    const QByteArray buildId = installedBuildId(programFolder);
    if (buildId.isEmpty())
        return;
    // When it cannot be written, the office restarts as it would anyway.
    try {
        ensurePrivateFolder(extensions);
    } catch (const RunError&) {
        return;
    }
    // A short write skips the commit, and QSaveFile then discards its temporary file, so no
    // partial build id is left.
    QSaveFile out(buildIdFile);
    if (out.open(QIODevice::WriteOnly) && out.write(buildId) == buildId.size())
        out.commit();
}

// Tries profile-1 up to profile-32 in order. Each profile-N.lock is locked without blocking, so a
// slot held through another open descriptor is skipped rather than waited for. For example, with
// slots 1 and 2 held, the third pass returns profile-3.
std::unique_ptr<ProfileSlot> ProfileSlot::acquire(const QString& root) {
    try {
        ensurePrivateFolder(root);
        for (int n = 1; n <= kMaxSlots; ++n) {
            const QString folder = QStringLiteral("%1/profile-%2").arg(root).arg(n);
            const QByteArray lock = QFile::encodeName(folder + QStringLiteral(".lock"));
            // O_CLOEXEC keeps the lock descriptor out of programs this process executes, so the
            // lock ends when this slot object is destroyed.
            const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                throw fileSystemError(errno, QFile::decodeName(lock));
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            // The slot owns fd from here on. If creating the folder or seeding it throws, the
            // slot's destructor closes the descriptor and frees the lock.
            std::unique_ptr<ProfileSlot> slot(new ProfileSlot(folder, fd));
            ensurePrivateFolder(folder);
            seedProfile(folder);
            return slot;
        }
    } catch (const RunError& e) {
        throw RunError(
            err::CannotCreateObject,
            QStringLiteral("Cannot prepare a profile for the engine: %1").arg(e.description()));
    }
    // This is reached only when the lock of every slot is held.
    throw RunError(err::CannotCreateObject,
                   QStringLiteral("Cannot prepare a profile for the engine: all %1 profiles in %2 "
                                  "are in use")
                       .arg(kMaxSlots)
                       .arg(root));
}

ProfileSlot::ProfileSlot(QString folder, int lockFd)
    : m_folder(std::move(folder)), m_lockFd(lockFd) {}

ProfileSlot::~ProfileSlot() {
    ::close(m_lockFd); // releases the lock
}

bool ProfileSlot::isNew() const {
    // Made by the office's first start; the build id beside it may be ours.
    return !QFileInfo::exists(m_folder + QStringLiteral("/user/extensions/bundled"));
}

} // namespace orv
