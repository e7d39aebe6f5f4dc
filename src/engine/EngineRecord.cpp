/*
 * Keeps the per-user record of running engines as one small key=value file per engine, named
 * <pipe>.engine, and finds engines by reading /proc. add() writes an entry atomically. live()
 * reads every entry and deletes those that fail to parse, whose file name does not match their
 * pipe, or whose pid no longer runs soffice.bin on that pipe; it returns the rest, newest first.
 * removeStalePipeSockets() uses a similar /proc scan to clear the sockets of killed engines.
 * newPipeName() makes names of the one form that the other methods accept.
 */
#include "engine/EngineRecord.h"

#include "base/RunError.h"
#include "engine/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

const QString kSuffix = QStringLiteral(".engine");

bool isValidPipeName(const QString& name) {
    // This is exactly the form newPipeName() produces, with lowercase hex only. A name taken from
    // a file or a directory entry therefore holds no '/' before it is used in a path.
    static const QRegularExpression re(QStringLiteral("^orvalis-[0-9a-f]{32}$"));
    return re.match(name).hasMatch();
}

// added is the write time in milliseconds since the epoch. It is used only for ordering in live().
struct StoredEntry {
    EngineEntry entry;
    qint64 added = 0;
};

// Lines without '=', lines with an empty key, and unknown keys are skipped. A missing pid stays 0
// and a missing pipe stays empty, and both fail the final check. For example, "pipe=orvalis-<32
// hex>\npid=1234\n" parses with owner and added left at 0.
bool parse(const QByteArray& text, StoredEntry& out) {
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "pipe")
            out.entry.pipeName = QString::fromLatin1(value);
        else if (key == "pid")
            out.entry.pid = value.toLongLong();
        else if (key == "owner")
            out.entry.ownerPid = value.toLongLong();
        else if (key == "added")
            out.added = value.toLongLong();
    }
    return isValidPipeName(out.entry.pipeName) && out.entry.pid > 0;
}

// The pipe names that running engines of this user listen on, from their command lines. Asking
// the processes, rather than connecting to the sockets, leaves running engines untouched.
QSet<QString> pipesOfRunningEngines() {
    // Scans only the numeric /proc entries owned by this effective user whose first argument ends
    // in soffice.bin. From an argument such as --accept=pipe,name=<pipe>;urp; it keeps the text up
    // to the first ';'.
    QSet<QString> pipes;
    const QByteArray accept = "--accept=pipe,name=";
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        entry.toLongLong(&ok);
        if (!ok || QFileInfo(QStringLiteral("/proc/") + entry).ownerId() != ::geteuid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // cmdline separates arguments with NUL bytes. A process whose cmdline cannot be opened is
        // skipped.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith("soffice.bin"))
            continue;
        for (const QByteArray& arg : args)
            if (arg.startsWith(accept))
                pipes.insert(QString::fromLatin1(arg.mid(accept.size()).split(';').first()));
    }
    return pipes;
}

} // namespace

EngineRecord::EngineRecord(QString folder) : m_folder(std::move(folder)) {}

QString EngineRecord::entryPath(const QString& pipeName) const {
    return m_folder + QLatin1Char('/') + pipeName + kSuffix;
}

// The folder is made private first. The entry goes through QSaveFile, so a reader sees either no
// entry or a complete one. Any failure throws PathFileAccess.
void EngineRecord::add(const EngineEntry& entry) {
    ensurePrivateFolder(m_folder);
    const QByteArray text = QStringLiteral("pipe=%1\npid=%2\nowner=%3\nadded=%4\n")
                                .arg(entry.pipeName)
                                .arg(entry.pid)
                                .arg(entry.ownerPid)
                                .arg(QDateTime::currentMSecsSinceEpoch())
                                .toLatin1();
    QSaveFile f(entryPath(entry.pipeName));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw RunError(
            err::PathFileAccess,
            QStringLiteral("Cannot record the engine in %1: %2").arg(m_folder, f.errorString()));
}

// Only a validated name is turned into a path. An invalid name does nothing.
void EngineRecord::remove(const QString& pipeName) {
    if (isValidPipeName(pipeName))
        QFile::remove(entryPath(pipeName));
}

// If the folder cannot be made private, this reports no engines rather than throwing.
std::vector<EngineEntry> EngineRecord::live() {
    std::vector<StoredEntry> found;
    try {
        ensurePrivateFolder(m_folder);
    } catch (const RunError&) {
        return {}; // a record nobody can trust holds no engines
    }
    const QStringList names =
        QDir(m_folder).entryList({QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        QFile f(m_folder + QLatin1Char('/') + name);
        StoredEntry s;
        // Only the first 4096 bytes are read. The file name must match the pipe inside the file.
        // Any bad or stale entry is deleted on the spot, so reading also cleans the record.
        if (!f.open(QIODevice::ReadOnly) || !parse(f.read(4096), s) ||
            name != s.entry.pipeName + kSuffix || !isEngineProcess(s.entry.pid, s.entry.pipeName)) {
            f.close();
            f.remove();
            continue;
        }
        found.push_back(s);
    }
    // Newest added first. Equal times fall back to pipe-name order, so the order is the same
    // across calls.
    std::sort(found.begin(), found.end(), [](const StoredEntry& a, const StoredEntry& b) {
        return a.added != b.added ? a.added > b.added : a.entry.pipeName < b.entry.pipeName;
    });
    std::vector<EngineEntry> result;
    for (const StoredEntry& s : found)
        result.push_back(s.entry);
    return result;
}

bool EngineRecord::isEngineProcess(qint64 pid, const QString& pipeName) {
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    if (QFileInfo(proc).ownerId() != ::geteuid())
        return false;
    QFile cmdline(proc + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    if (args.isEmpty() || !args.first().endsWith("soffice.bin"))
        return false;
    // The argument must be exactly --accept=pipe,name=<pipe>;urp; so a pipe name that is a prefix
    // of another cannot match.
    const QByteArray accept = "--accept=pipe,name=" + pipeName.toLatin1() + ";urp;";
    return args.contains(accept);
}

// Four 32-bit words from the system generator, each formatted as 8 zero-padded lowercase hex
// digits, give 32 digits. For example, the word 0x1a2b gives 00001a2b.
QString EngineRecord::newPipeName() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString name = QStringLiteral("orvalis-");
    for (quint32 w : words)
        name += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return name;
}

namespace {
// Longer than any engine takes from its link to its exec.
constexpr std::time_t kStartingGrace = 120;
} // namespace

// The checks for each entry run in this order: the prefix OSL_PIPE_<euid>_ (e.g. OSL_PIPE_1000_
// for uid 1000) with a valid pipe name after it, then lstat showing a socket or link owned by this
// user, then the entry's age, then the running-engine set.
void EngineRecord::removeStalePipeSockets(const QString& folder) {
    const QByteArray prefix = "OSL_PIPE_" + QByteArray::number(::geteuid()) + '_';
    const QByteArray native = QFile::encodeName(folder);
    DIR* d = ::opendir(native.constData());
    if (!d)
        return;
    std::optional<QSet<QString>> running; // read once, when a socket of ours is found
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        // This is computed before the prefix test. For a name without the prefix, it is simply not
        // used.
        const QString pipe = QString::fromLatin1(name.mid(prefix.size()));
        if (!name.startsWith(prefix) || !isValidPipeName(pipe))
            continue;
        const QByteArray path = native + '/' + name;
        // lstat does not follow links, so the type and owner are those of the entry itself.
        struct stat st {};
        // An engine with a view of its own has its socket in its slot and a link to it here.
        if (::lstat(path.constData(), &st) != 0 || !(S_ISSOCK(st.st_mode) || S_ISLNK(st.st_mode)) ||
            st.st_uid != ::geteuid())
            continue;
        // An engine being started has its link before its process shows the pipe (its file
        // system is made between fork and exec); another program's sweep must not take it.
        if (std::time(nullptr) - st.st_mtime < kStartingGrace)
            continue;
        // /proc is read only once, and only when some entry has passed every other test.
        if (!running)
            running = pipesOfRunningEngines();
        if (running->contains(pipe))
            continue;
        // For a link, the target is removed as well, but only when its path ends in the same
        // OSL_PIPE name and it is a socket of this user. The link itself is removed whatever it
        // points to.
        if (S_ISLNK(st.st_mode)) {
            const QByteArray socket =
                QFile::encodeName(QFile::symLinkTarget(QFile::decodeName(path)));
            struct stat target {};
            if (socket.endsWith('/' + name) && ::lstat(socket.constData(), &target) == 0 &&
                S_ISSOCK(target.st_mode) && target.st_uid == ::geteuid())
                ::unlink(socket.constData());
        }
        ::unlink(path.constData());
    }
    ::closedir(d);
}

} // namespace orv
