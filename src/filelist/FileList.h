#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace orv {

// The file list: the program's work queue. Entries are plain texts, positions 1..Count; new
// entries go to the end, texts may repeat, and the only reordering is the user's drag.
class FileList : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FileList(QObject* parent = nullptr);

    // The list operations, positions counted from 1.
    void add(const QString& text);
    void addMany(const QStringList& texts);
    int count() const { return static_cast<int>(m_entries.size()); }
    QString text(int position) const;
    void setText(int position, const QString& text);
    void remove(int position);
    void clear();
    const QStringList& entries() const { return m_entries; }

    // The report view's single column; the start-up adds it.
    void addColumn(const QString& header);
    int columnCountValue() const { return m_headers.size(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_entries;
    QStringList m_headers;
};

// True when at least one entry's text equals `text` exactly (case and separators included).
bool IsInList(const FileList& list, const QString& text);

} // namespace orv
