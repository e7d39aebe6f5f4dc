#include "cli/ConvertReport.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

void appendJsonString(QByteArray& out, const QString& text) {
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A whole-file write lock, honoured by other hosts where the file system passes locks on (NFS
// does); where locks are not kept at all, the report goes on without.
class FileLock {
public:
    explicit FileLock(int fd) : m_fd(fd) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        while (::fcntl(m_fd, F_SETLKW, &lock) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        struct flock lock {};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(m_fd, F_SETLK, &lock);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

} // namespace

ReportRow skippedRow(const QString& source, const QString& output) {
    ReportRow row;
    row.source = source;
    row.output = output;
    row.status = QStringLiteral("skipped");
    row.reason = QStringLiteral("up to date");
    return row;
}

QByteArray reportLine(const ReportRow& row) {
    QByteArray line = "{\"source\":";
    appendJsonString(line, row.source);
    line += ",\"output\":";
    appendJsonString(line, row.output);
    line += ",\"status\":";
    appendJsonString(line, row.status);
    if (row.status != QLatin1String("converted") || !row.reason.isEmpty()) {
        line += ",\"reason\":";
        appendJsonString(line, row.reason);
    }
    line += ",\"seconds\":" + QByteArray::number(row.seconds, 'f', 3) + ",\"losses\":[";
    for (qsizetype i = 0; i < row.losses.size(); ++i) {
        if (i)
            line += ',';
        appendJsonString(line, row.losses[i]);
    }
    line += "]}\n";
    return line;
}

std::unique_ptr<ConvertReport> ConvertReport::open(const QString& target, FILE* standardOutput,
                                                   QString* error) {
    if (target == QLatin1String("-"))
        return std::unique_ptr<ConvertReport>(
            new ConvertReport(QStringLiteral("standard output"), -1, standardOutput));
    const QByteArray native = QFile::encodeName(target);
    // Read as well, to find an unfinished last line; a report we may only write is written.
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES)
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(target, errnoText(errno));
        return nullptr;
    }
    auto report = std::unique_ptr<ConvertReport>(new ConvertReport(target, fd, nullptr));
    report->m_droppedTail = dropPartialLine(fd);
    return report;
}

QByteArray ConvertReport::dropPartialLine(int fd) {
    const FileLock lock(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return {};
    char last = '\n';
    if (::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n')
        return {};
    // Back from the end to the last newline, a block at a time.
    QByteArray tail;
    off_t end = st.st_size;
    off_t lineStart = 0;
    while (end > 0) {
        const off_t begin = std::max<off_t>(0, end - 65536);
        QByteArray block(static_cast<qsizetype>(end - begin), Qt::Uninitialized);
        if (::pread(fd, block.data(), static_cast<size_t>(block.size()), begin) != block.size())
            return {};
        tail.prepend(block);
        const qsizetype newline = block.lastIndexOf('\n');
        if (newline >= 0) {
            lineStart = begin + newline + 1;
            tail = tail.mid(newline + 1);
            break;
        }
        end = begin;
    }
    if (::ftruncate(fd, lineStart) != 0)
        return {};
    return tail;
}

ConvertReport::ConvertReport(QString name, int fd, FILE* stream)
    : m_name(std::move(name)), m_fd(fd), m_stream(stream) {}

ConvertReport::~ConvertReport() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void ConvertReport::add(const ReportRow& row) {
    const QByteArray line = reportLine(row);
    std::lock_guard lock(m_mutex);
    bool written = true;
    int error = 0;
    if (m_stream) {
        written = std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), m_stream) ==
                      static_cast<size_t>(line.size()) &&
                  std::fflush(m_stream) == 0;
        error = errno;
    } else if (m_lineCut) {
        // A row of ours was cut short: rows added after it would be glued to it. The next run
        // drops the cut row.
        written = false;
        error = m_lineCutError;
    } else {
        // One write per line: with O_APPEND the line lands whole at the end, even when several
        // processes add to one report. The lock keeps a starting run from cutting a partial
        // line away while a row is being added.
        const FileLock fileLock(m_fd);
        const char* data = line.constData();
        qsizetype left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                written = false;
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            data += n;
            left -= n;
        }
        if (left > 0 && left < line.size()) {
            m_lineCut = true;
            m_lineCutError = error;
        }
    }
    if (!written && m_writeError.isEmpty())
        m_writeError =
            QStringLiteral("cannot write the report to %1: %2").arg(m_name, errnoText(error));
}

QString ConvertReport::writeError() const {
    std::lock_guard lock(m_mutex);
    return m_writeError;
}

void ReportingView::fileStarting(int step, int steps, const QString& path) {
    {
        std::lock_guard lock(m_mutex);
        m_clocks[path].start();
    }
    m_inner.fileStarting(step, steps, path);
}

void ReportingView::fileDone(const FileOutcome& outcome) {
    ReportRow row;
    row.source = outcome.source;
    row.output = outcome.output;
    row.status = outcome.converted() ? QStringLiteral("converted") : QStringLiteral("failed");
    row.reason = outcome.converted() ? m_convertedWhy.value(outcome.source) : outcome.reason();
    row.losses = outcome.losses;
    {
        std::lock_guard lock(m_mutex);
        const auto clock = m_clocks.constFind(outcome.source);
        if (clock != m_clocks.cend())
            row.seconds = static_cast<double>(clock->nsecsElapsed()) / 1e9;
    }
    // The row goes out before the terminal hears of the file: a run killed meanwhile has
    // reported no less than it showed.
    m_report.add(row);
    m_inner.fileDone(outcome);
}

} // namespace orv
