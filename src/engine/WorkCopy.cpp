/*
 * Keeps a deck copy in a private folder that mkdtemp makes under the work folder and that
 * removeTree deletes, with everything in it, when the WorkCopy is destroyed. of() makes the
 * folder, then copies the source in under its own file name with copyFile. If either step fails it
 * returns null with an errno value, and dropping the shared pointer removes the folder again.
 */
#include "engine/WorkCopy.h"

#include "engine/SaveFolder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

WorkCopy::WorkCopy(const QString& workFolder) {
    QByteArray pattern = QFile::encodeName(workFolder + QStringLiteral("/deck-XXXXXX"));
    if (::mkdtemp(pattern.data()))
        m_folder = QFile::decodeName(pattern);
}

WorkCopy::~WorkCopy() {
    if (!m_folder.isEmpty())
        removeTree(m_folder);
}

std::shared_ptr<WorkCopy> WorkCopy::of(const QString& workFolder, const QString& source,
                                       int* error) {
    auto copy = std::make_shared<WorkCopy>(workFolder);
    if (!copy->isValid()) {
        *error = errno;
        return nullptr;
    }
    // Only the file name is kept, so "a/b/Talk.pptx" becomes "<folder>/Talk.pptx".
    copy->m_deck = copy->path(QFileInfo(source).fileName());
    if (const int e = copyFile(source, copy->m_deck)) {
        *error = e;
        return nullptr;
    }
    return copy;
}

QString WorkCopy::path(const QString& name) const {
    return m_folder + QLatin1Char('/') + name;
}

int WorkCopy::copyFile(const QString& from, const QString& to, unsigned mode) {
    // A link at `from` fails with ELOOP under O_NOFOLLOW and is reported as ENOENT.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno == ELOOP ? ENOENT : errno;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A failed fstat passes on its errno; a file that is not regular gives EINVAL when errno
        // is zero.
        const int e = errno ? errno : EINVAL;
        ::close(in);
        return e;
    }
    // O_EXCL makes an existing file or link at `to` fail with EEXIST instead of being overwritten
    // or followed.
    const int out = ::open(QFile::encodeName(to).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int failed = 0;
    static constexpr size_t kChunk = size_t(1) << 20;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = n < 0 ? errno : 0;
            break;
        }
        // A short write is retried from where it stopped until the whole chunk is written; a write
        // of zero bytes counts as EIO.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.get() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                failed = w < 0 ? errno : EIO;
                break;
            }
            done += w;
        }
        if (failed)
            break;
    }
    ::close(in);
    // Closing the output can report a delayed write error, which is kept unless an earlier failure
    // was already recorded; on any failure the partial file is unlinked.
    if (::close(out) != 0 && !failed)
        failed = errno;
    if (failed)
        ::unlink(QFile::encodeName(to).constData());
    return failed;
}

} // namespace orv
