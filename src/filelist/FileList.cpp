/*
 * Holds the file list as a table model: entry texts in m_entries, a key per entry at the same
 * index in m_keys, and conversion results in a hash by key. Keys come from a counter that starts
 * at 1 and is never reset or reused, so 0 can stand for "no entry". Each change is wrapped in Qt's
 * begin/end or dataChanged notifications so attached views stay in step. Removing or clearing
 * entries, and setting a result, also decide whether the Result column must appear or go.
 */
#include "filelist/FileList.h"

#include "filelist/ResultSign.h"

namespace orv {

QString resultWord(ResultKind kind) {
    switch (kind) {
    case ResultKind::Converted:
        return QStringLiteral("Converted");
    case ResultKind::Renamed:
        return QStringLiteral("Renamed");
    case ResultKind::Lossy:
        return QStringLiteral("Losses");
    case ResultKind::Failed:
        return QStringLiteral("Failed");
    }
    // Reached only for a value outside the four enumerators; the column then shows an empty word.
    return QString();
}

FileList::FileList(QObject* parent) : QAbstractTableModel(parent) {}

// Keys keep rising: after three adds the keys are 1, 2, 3; removing position 2 leaves 1, 3, and
// the next add gets 4.
void FileList::appendKeys(int n) {
    for (int i = 0; i < n; ++i)
        m_keys.append(m_nextKey++);
}

void FileList::add(const QString& text) {
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_entries.append(text);
    appendKeys(1);
    endInsertRows();
}

void FileList::addMany(const QStringList& texts) {
    if (texts.isEmpty())
        return;
    const int row = count();
    // The new rows run from the old count to count + n - 1, e.g. 3 entries plus 2 texts gives rows
    // 3..4. The empty case returned early because that range would end before it starts.
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(texts.size()) - 1);
    m_entries.append(texts);
    appendKeys(static_cast<int>(texts.size()));
    endInsertRows();
}

QString FileList::text(int position) const {
    // Position 0 or anything past count gives an empty text, not an out-of-range read.
    return position >= 1 && position <= count() ? m_entries.at(position - 1) : QString();
}

void FileList::setText(int position, const QString& text) {
    if (position < 1 || position > count())
        return;
    m_entries[position - 1] = text;
    const QModelIndex i = index(position - 1, 0);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void FileList::remove(int position) {
    if (position < 1 || position > count())
        return;
    beginRemoveRows(QModelIndex(), position - 1, position - 1);
    m_entries.removeAt(position - 1);
    // takeAt keeps m_keys in step with m_entries, and the removed entry's result goes with its
    // key.
    m_results.remove(m_keys.takeAt(position - 1));
    endRemoveRows();
    // Called after endRemoveRows, so a vanished last result hides the column in a notification of
    // its own.
    updateResultColumn();
}

void FileList::clear() {
    if (m_entries.isEmpty())
        return;
    beginResetModel();
    m_entries.clear();
    m_keys.clear();
    m_results.clear();
    endResetModel();
    // m_nextKey is kept, so entries added later never get a key used before the clear.
    updateResultColumn();
}

void FileList::swapEntries(int a, int b) {
    if (a < 1 || a > count() || b < 1 || b > count() || a == b)
        return;
    m_entries.swapItemsAt(a - 1, b - 1);
    // Swapping the keys is enough for results to follow their texts, since results are stored by
    // key.
    m_keys.swapItemsAt(a - 1, b - 1);
    const int last = columnCount() - 1;
    for (int row : {a - 1, b - 1})
        emit dataChanged(index(row, 0), index(row, last), {Qt::DisplayRole, Qt::ToolTipRole});
}

quint64 FileList::key(int position) const {
    return position >= 1 && position <= count() ? m_keys.at(position - 1) : 0;
}

int FileList::position(quint64 key) const {
    // indexOf gives -1 for an unknown key, so the +1 yields 0; key 0 is never issued and is
    // answered directly.
    return key ? static_cast<int>(m_keys.indexOf(key)) + 1 : 0;
}

void FileList::setResult(quint64 key, const EntryResult& result) {
    const int p = position(key);
    if (p == 0)
        return;
    m_results.insert(key, result);
    // Done before the index below, so the first result inserts the column and that index refers to
    // it.
    updateResultColumn();
    const QModelIndex i = index(p - 1, columnCount() - 1);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::ToolTipRole});
}

EntryResult FileList::result(int position) const {
    // A bad position gives key 0, and value() then returns a default EntryResult: kind Converted,
    // empty texts.
    return m_results.value(key(position));
}

void FileList::updateResultColumn() {
    // The column belongs beside the one the start-up adds; a list without columns shows none.
    const bool shows = !m_results.isEmpty() && !m_headers.isEmpty();
    if (shows == m_showsResults)
        return;
    const int col = resultColumn();
    if (shows) {
        beginInsertColumns(QModelIndex(), col, col);
        // The flag changes between begin and end so columnCount already counts the new column when
        // views are told.
        m_showsResults = true;
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), col, col);
        m_showsResults = false;
        endRemoveColumns();
    }
}

void FileList::addColumn(const QString& header) {
    const int col = static_cast<int>(m_headers.size());
    beginInsertColumns(QModelIndex(), col, col);
    m_headers.append(header);
    endInsertColumns();
}

int FileList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int FileList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size()) + (m_showsResults ? 1 : 0);
}

QVariant FileList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    // Column 0 answers the display and edit roles with the entry's own text.
    if (index.column() == 0) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_entries.at(index.row());
        return {};
    }
    // Any other column before the Result column has no data of its own.
    if (!m_showsResults || index.column() != resultColumn())
        return {};
    const auto it = m_results.constFind(m_keys.at(index.row()));
    if (it == m_results.cend())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return resultWord(it->kind);
    case Qt::DecorationRole:
        return resultSign(it->kind);
    case Qt::ToolTipRole:
        return it->details;
    case Qt::AccessibleTextRole:
        return it->text;
    default:
        return {};
    }
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section < m_headers.size())
            return m_headers.at(section);
        if (m_showsResults && section == resultColumn())
            return QStringLiteral("Result");
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool IsInList(const FileList& list, const QString& text) {
    // A linear scan of every entry.
    return list.entries().contains(text);
}

} // namespace orv
