/*
 * Supplies environment helpers for tests. TemporarySettings redirects the settings store to a
 * temporary folder for as long as it lives, and Unprivileged drops root's effective user so
 * permission checks apply. There are also small file and folder makers, and a reader that pulls
 * indented command blocks out of the project's README. The redirection works through
 * QSettings::setPath, which affects every QSettings opened afterwards in native format and user
 * scope.
 */
#include "support/TestEnvironment.h"

#include "base/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <unistd.h>

namespace orv::test {

TemporarySettings::TemporarySettings() {
    // m_dir is constructed before the body runs, so its folder already exists when it becomes the
    // store's path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
}

TemporarySettings::~TemporarySettings() {
    // Nothing may fall back to the real user's store after the folder is gone.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QDir::tempPath() + QStringLiteral("/orvalis-no-settings"));
}

QString TemporarySettings::fileName() const {
    // A fresh QSettings opened with the native format, user scope and kSettingsApp resolves to the
    // file inside the redirected folder.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kSettingsApp).fileName();
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

Unprivileged::Unprivileged() {
    // The effective user changes to 65534 only when both the real and the effective user are root;
    // m_dropped records whether seteuid succeeded, so the destructor restores only what was
    // changed.
    if (::geteuid() == 0 && ::getuid() == 0)
        m_dropped = ::seteuid(65534) == 0;
}

Unprivileged::~Unprivileged() {
    // If root cannot be regained, the process ends at once with status 99 rather than letting
    // later tests run as the wrong user.
    if (m_dropped && ::seteuid(0) != 0)
        ::_exit(99);
}

QString makeFolder(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    return path;
}

QString makePrivateFolder(const QTemporaryDir& dir, const QString& name) {
    const QString path = makeFolder(dir, name);
    // Owner read, write and search, and nothing for group or others, i.e. mode 0700.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString copyFile(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    // QFile::copy leaves an existing `to` as it is.
    QFile::copy(from, to);
    return to;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Success means every byte was written; an empty array writes nothing and still returns true
    // once the file has been opened and truncated.
    return f.write(bytes) == bytes.size();
}

QString readmeBlock(const QString& heading) {
    QFile readme(qEnvironmentVariable("ORVALIS_SOURCE_DIR") + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    // The heading must match a whole line exactly; a line with extra text after the heading is not
    // found.
    qsizetype i = lines.indexOf(heading);
    if (i < 0)
        return QString();
    const QString indent = QStringLiteral("    ");
    // Skips the lines between the heading and the first line indented by four spaces; if none
    // follows, i reaches the end and the block is empty.
    while (++i < lines.size() && !lines[i].startsWith(indent))
        ;
    QString block;
    // The block runs while lines are indented or blank, so blank lines inside a recipe are kept,
    // as are blank lines after it. mid(4) strips the indent, and on a blank line it gives an empty
    // line.
    for (; i < lines.size() && (lines[i].startsWith(indent) || lines[i].isEmpty()); ++i)
        block += lines[i].mid(4) + QLatin1Char('\n');
    return block;
}

} // namespace orv::test
