/*
 * Hands out distinct output paths for one run, numbering a name that another source already holds.
 */
#include "convert/OutputNames.h"

#include "folders/PathHelpers.h"

namespace orv {

namespace {

// "<base> (k).<ext>"; the extension is what follows the last dot of the file name.
QString numberedOutputName(const QString& path, int k) {
    const QString fileName = GetFileNamePart(path);
    const QString folder = path.left(path.size() - fileName.size());
    const QString base = StripExtension(fileName);
    const QString extension = fileName.mid(base.size());
    // Example: "/o/deck.ppt" with k = 2 gives "/o/deck (2).ppt".
    return folder + base + QStringLiteral(" (%1)").arg(k) + extension;
}

} // namespace

OutputNameClaims::Claim OutputNameClaims::claim(const QString& source, const QString& wanted) {
    std::lock_guard lock(m_mutex);
    const QPair<QString, QString> key{source, wanted};
    if (const auto it = m_given.constFind(key); it != m_given.cend())
        return *it;
    Claim given{wanted, false};
    // The same source may keep its own name; otherwise k counts up, so if A took "P.ppt", B gets
    // "P (2).ppt" and C gets "P (3).ppt". Holding the lock makes the check and the insert one step
    // across threads.
    for (int k = 2; m_ownerOf.contains(given.path) && m_ownerOf.value(given.path) != source; ++k)
        given = {numberedOutputName(wanted, k), true};
    m_ownerOf.insert(given.path, source);
    m_given.insert(key, given);
    return given;
}

} // namespace orv
