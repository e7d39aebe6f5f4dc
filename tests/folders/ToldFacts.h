#pragma once

#include "base/RunError.h"
#include "folders/AddFolder.h"

#include <QHash>

namespace orv::test {

// Folder facts told by the test, for what a real file system here cannot be made to show:
// system attributes, roots, and failures at a chosen point.
class ToldFacts final : public FolderFacts {
public:
    struct Folder {
        int attributes = 16;
        bool root = false;
        QStringList children;
        int getError = 0;       // getFolder fails with this number ...
        int getErrorFrom = 1;   // ... from this call on
        int listError = 0;      // listing fails with this number ...
        int listErrorAfter = 0; // ... after delivering this many children
    };
    QHash<QString, Folder> folders;
    // The design's examples are stated in Windows's limits.
    WalkRules walkRules{PathFlavour::Windows, CodePage::System};
    // Child names told as not valid text.
    QStringList undecodable;

    bool isFolder(const QString& path) const override { return folders.contains(path); }
    FolderObject getFolder(const QString& path) const override {
        const Folder& f = folders.value(path);
        const int call = ++m_getCalls[path];
        if (!folders.contains(path))
            throw RunError(err::PathNotFound, QStringLiteral("Path not found: ") + path);
        if (f.getError && call >= f.getErrorFrom)
            throw RunError(f.getError, QStringLiteral("Told failure: ") + path);
        FolderObject o;
        o.path = path;
        o.attributes = f.attributes;
        o.device = 1;
        o.inode = qHash(path);
        return o;
    }
    WalkRules rules() const override { return walkRules; }
    bool isRootFolder(const FolderObject& folder) const override {
        return folders.value(folder.path).root;
    }
    void forEachSubFolder(const FolderObject& folder,
                          const std::function<void(const QString&, bool)>& child) const override {
        const Folder& f = folders.value(folder.path);
        for (qsizetype i = 0; i <= f.children.size(); ++i) {
            if (f.listError && i == f.listErrorAfter)
                throw RunError(f.listError, QStringLiteral("Told listing failure: ") + folder.path);
            if (i < f.children.size())
                child(f.children.at(i), !undecodable.contains(f.children.at(i)));
        }
    }

private:
    mutable QHash<QString, int> m_getCalls;
};

} // namespace orv::test
