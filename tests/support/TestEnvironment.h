#pragma once

#include "base/RunError.h"

#include <QString>
#include <QTemporaryDir>

namespace orv::test {

// Points the settings store at a fresh temporary folder for the lifetime of the object.
class TemporarySettings {
public:
    TemporarySettings();
    ~TemporarySettings();
    // The file that holds the program's values.
    QString fileName() const;
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

bool runningAsRoot();

// While alive, file-system permission checks apply even when the tests run as root: the
// effective user becomes "nobody" and is restored on destruction. Files it creates belong to
// nobody, so create fixtures before and give them mode 0777 where nobody must write.
class Unprivileged {
public:
    Unprivileged();
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool m_dropped = false;
};

// The description of the RunError `fn` raises (its number in `*number`), or "" when it succeeds.
template <class F> QString failureOf(F&& fn, int* number = nullptr) {
    try {
        fn();
    } catch (const RunError& e) {
        if (number)
            *number = e.number();
        return e.description();
    }
    return QString();
}

// The folder `name` below `dir`, made with its parents.
QString makeFolder(const QTemporaryDir& dir, const QString& name);

// The same, readable by the user only (a runtime folder such as XDG_RUNTIME_DIR).
QString makePrivateFolder(const QTemporaryDir& dir, const QString& name);

// Copies `from` to `to`, making `to`'s folder first; returns `to`.
QString copyFile(const QString& from, const QString& to);

// Writes `bytes` to `path`, creating folders on the way; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes = QByteArray());

// The first indented block after the heading `heading` of the project's README, its indentation
// removed: the README's recipes, run as they are written.
QString readmeBlock(const QString& heading);

} // namespace orv::test
