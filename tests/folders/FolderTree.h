#pragma once

#include "folders/PathHelpers.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::test {

// A folder tree in a temporary folder, built from paths relative to its root.
class FolderTree {
public:
    FolderTree() {
        m_dir.setAutoRemove(false);
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    }
    // Removed by bytes: some names are no valid text, some folders are locked.
    ~FolderTree() {
        const QByteArray top = QFile::encodeName(m_dir.path());
        ::nftw(top.constData(), &unlock, 16, FTW_PHYS);
        ::nftw(top.constData(), &remove, 16, FTW_PHYS | FTW_DEPTH);
    }
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString& rel) const { return rel.isEmpty() ? root() : root() + u'/' + rel; }
    // Folder paths as the walk holds them: ending in a separator.
    QString folder(const QString& rel) const { return path(rel) + kSeparator; }

    bool mkdir(const QString& rel) const { return QDir().mkpath(path(rel)); }
    bool file(const QString& rel, const QByteArray& bytes = QByteArray()) const {
        QDir().mkpath(path(rel).section(u'/', 0, -2));
        QFile f(path(rel));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    bool link(const QString& rel, const QString& target) const {
        return ::symlink(QFile::encodeName(target).constData(),
                         QFile::encodeName(path(rel)).constData()) == 0;
    }
    // Names given as raw bytes, for names that are not valid text.
    bool mkdirBytes(const QString& parentRel, const QByteArray& name) const {
        return ::mkdir((QFile::encodeName(path(parentRel)) + '/' + name).constData(), 0755) == 0;
    }
    bool fileBytes(const QString& parentRel, const QByteArray& name) const {
        const QByteArray p = QFile::encodeName(path(parentRel)) + '/' + name;
        const int fd = ::creat(p.constData(), 0644);
        return fd >= 0 && ::close(fd) == 0;
    }
    bool chmod(const QString& rel, mode_t mode) const {
        return ::chmod(QFile::encodeName(path(rel)).constData(), mode) == 0;
    }

    // The child folders of `rel` in the order the file system delivers them.
    QStringList childFolders(const QString& rel) const {
        QStringList names;
        QDirIterator it(path(rel), QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            names.append(it.fileName());
        }
        return names;
    }

    // The folders below `rel` level by level, each level in its parents' order and each
    // parent's children in the file system's order.
    QStringList levelOrder(const QString& rel) const {
        QStringList order{folder(rel)};
        QStringList level{rel};
        while (!level.isEmpty()) {
            QStringList next;
            for (const QString& p : level) {
                for (const QString& c : childFolders(p))
                    next.append(p.isEmpty() ? c : p + u'/' + c);
            }
            for (const QString& n : next)
                order.append(folder(n));
            level = next;
        }
        return order;
    }

private:
    static int unlock(const char* p, const struct stat*, int type, FTW*) {
        if (type == FTW_D || type == FTW_DNR)
            ::chmod(p, 0755);
        return 0;
    }
    static int remove(const char* p, const struct stat*, int type, FTW*) {
        if (type == FTW_DP || type == FTW_D || type == FTW_DNR)
            ::rmdir(p);
        else
            ::unlink(p);
        return 0;
    }

    QTemporaryDir m_dir;
};

} // namespace orv::test
