/*
 * Records in an extended attribute of each result the size, modification time and key of the
 * source it was made from, and reads that record back to tell whether a result is up to date.
 * resultState compares the output's record with the source's current stamp, and reconvertReason
 * words the states that lead to converting again. OriginRecordingView writes the record as each
 * converted file ends, before passing the outcome on.
 */
#include "cli/ResultOrigin.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace orv {

namespace {

// "1", size, seconds.nanoseconds and key, one a line: the version first, so that a later
// format is told apart, the key last, as a name may hold anything but "/" and NUL.
QByteArray recordText(const ResultOrigin& origin) {
    // Nanoseconds are padded to nine digits, so 1000 s and 42 ns reads "1000.000000042" and parses
    // back to the same two integers.
    return "1\n" + QByteArray::number(origin.stamp.size) + '\n' +
           QByteArray::number(origin.stamp.seconds) + '.' +
           QByteArray::number(origin.stamp.nanoseconds).rightJustified(9, '0') + '\n' +
           origin.key.toUtf8();
}

} // namespace

// Only regular files have a stamp; a failing stat or a folder gives nullopt. stat follows symbolic
// links.
std::optional<SourceStamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return SourceStamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

// Flags 0 creates or replaces the attribute. On failure errno is left as setxattr set it, for the
// caller to read.
bool recordOrigin(const QString& output, const ResultOrigin& origin) {
    const QByteArray text = recordText(origin);
    return ::setxattr(QFile::encodeName(output).constData(), kOriginAttribute, text.constData(),
                      static_cast<size_t>(text.size()), 0) == 0;
}

// An attribute that is missing, empty or larger than the 8192-byte buffer makes getxattr return 0
// or less, which means no record.
std::optional<ResultOrigin> readOrigin(const QString& output) {
    char buffer[8192];
    const ssize_t n =
        ::getxattr(QFile::encodeName(output).constData(), kOriginAttribute, buffer, sizeof buffer);
    if (n <= 0)
        return std::nullopt;
    const QByteArray text(buffer, n);
    const QList<QByteArray> fields = text.split('\n');
    // Fewer than four fields, or a version other than "1", is not a record this code reads.
    if (fields.size() < 4 || fields[0] != "1")
        return std::nullopt;
    const QList<QByteArray> time = fields[2].split('.');
    bool sizeOk = false, secondsOk = false, nanoOk = false;
    ResultOrigin origin;
    origin.stamp.size = fields[1].toLongLong(&sizeOk);
    origin.stamp.seconds = time.value(0).toLongLong(&secondsOk);
    origin.stamp.nanoseconds = time.value(1).toLongLong(&nanoOk);
    // The time must have exactly one dot, and all three numbers must parse.
    if (time.size() != 2 || !sizeOk || !secondsOk || !nanoOk)
        return std::nullopt;
    // The key is the rest, newlines and all.
    const qsizetype keyStart = fields[0].size() + fields[1].size() + fields[2].size() + 3;
    origin.key = QString::fromUtf8(text.mid(keyStart));
    return origin;
}

// The checks go in order: a missing output comes first, then an unreadable source, then a source
// that is the output itself, and only then the record.
ResultState resultState(const QString& source, const QString& key, const QString& output) {
    struct stat s {};
    struct stat o {};
    if (::stat(QFile::encodeName(output).constData(), &o) != 0 || !S_ISREG(o.st_mode))
        return ResultState::Missing;
    if (::stat(QFile::encodeName(source).constData(), &s) != 0)
        return ResultState::NoRecord; // the converter tells what is wrong with the source
    // A source that is its own output has no result yet: it goes to the converter, which tells
    // why it cannot be written.
    if (s.st_dev == o.st_dev && s.st_ino == o.st_ino)
        return ResultState::SourceItself;
    const std::optional<ResultOrigin> origin = readOrigin(output);
    if (!origin)
        return ResultState::NoRecord;
    if (origin->key != key)
        return ResultState::OtherSource;
    const SourceStamp now{qint64(s.st_size), qint64(s.st_mtim.tv_sec), qint64(s.st_mtim.tv_nsec)};
    return origin->stamp == now ? ResultState::UpToDate : ResultState::SourceChanged;
}

// States that lead to no reconversion give an empty reason.
QString reconvertReason(ResultState state) {
    switch (state) {
    case ResultState::NoRecord:
        return QStringLiteral("its result holds no record of the file it was made from");
    case ResultState::OtherSource:
        return QStringLiteral("its result was made from another file");
    case ResultState::SourceChanged:
        return QStringLiteral("the file changed after its result was made");
    case ResultState::Missing:
    case ResultState::SourceItself:
    case ResultState::UpToDate:
        break;
    }
    return QString();
}

// A record is written only for converted files that have an output and an origin in the plan.
// errno is saved right after the failure, before the lock. The failure is told once per run,
// through m_told under the mutex. The outcome is passed on whether or not recording worked.
void OriginRecordingView::fileDone(const FileOutcome& outcome) {
    const auto origin = m_origins.constFind(outcome.source);
    if (outcome.converted() && !outcome.output.isEmpty() && origin != m_origins.cend() &&
        !recordOrigin(outcome.output, *origin)) {
        const int error = errno;
        std::lock_guard lock(m_mutex);
        if (!m_told && m_cannotRecord) {
            m_told = true;
            m_cannotRecord(outcome.output, error);
        }
    }
    m_inner.fileDone(outcome);
}

} // namespace orv
