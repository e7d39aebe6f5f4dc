#include "filelist/FileList.h"

namespace orv {

FileList::FileList(QObject* parent) : QAbstractTableModel(parent) {}

void FileList::add(const QString& text) {
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_entries.append(text);
    endInsertRows();
}

void FileList::addMany(const QStringList& texts) {
    if (texts.isEmpty())
        return;
    const int row = count();
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(texts.size()) - 1);
    m_entries.append(texts);
    endInsertRows();
}

QString FileList::text(int position) const {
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
    endRemoveRows();
}

void FileList::clear() {
    if (m_entries.isEmpty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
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
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant FileList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0 || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_entries.at(index.row());
    return {};
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool IsInList(const FileList& list, const QString& text) {
    return list.entries().contains(text);
}

} // namespace orv
