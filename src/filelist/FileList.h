#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

namespace orv {

// The outcomes the Result column tells apart, each by a word and a sign of its own.
enum class ResultKind {
    Converted,
    Renamed, // converted, under another name than its own
    Lossy,   // converted, and a check of the result found something missing
    Failed,
};

// What became of an entry's file in the last run that converted it.
struct EntryResult {
    ResultKind kind = ResultKind::Converted;
    QString text;    // one line: where it was written, or why it failed
    QString details; // the whole text, shown as the result's tooltip
    bool failed() const { return kind == ResultKind::Failed; }
};

// The word the Result column shows for an outcome.
QString resultWord(ResultKind kind);

// The file list: the program's work queue. Entries are plain texts, positions 1..Count; new
// entries go to the end, texts may repeat, and the only reordering is the user's drag.
//
// Each entry also has a key of its own, which follows its text when entries are removed or
// swapped, and may carry the result of its conversion. While any entry has a result the list
// shows a second column, "Result", after the single column the start-up adds: a word and a sign
// for the outcome (resultSign), the whole text as the tooltip.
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
    // Exchanges two entries, their texts with their keys and results.
    void swapEntries(int a, int b);

    // The key of the entry at `position` (0 when there is none), and the position of a key
    // (0 when that entry is gone).
    quint64 key(int position) const;
    int position(quint64 key) const;
    // Attaches a result to the entry with `key`; nothing happens when the entry is gone.
    void setResult(quint64 key, const EntryResult& result);
    // The result of the entry at `position`; an empty text when it has none.
    EntryResult result(int position) const;
    const QStringList& entries() const { return m_entries; }
    // The column that shows the results; -1 while none shows.
    int resultColumnShown() const { return m_showsResults ? resultColumn() : -1; }

    // The report view's single column; the start-up adds it.
    void addColumn(const QString& header);
    int columnCountValue() const { return m_headers.size(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void appendKeys(int n);
    // Adds or removes the result column as results come and go.
    void updateResultColumn();
    int resultColumn() const { return static_cast<int>(m_headers.size()); }

    QStringList m_entries;
    QList<quint64> m_keys; // beside m_entries
    QHash<quint64, EntryResult> m_results;
    quint64 m_nextKey = 1;
    bool m_showsResults = false;
    QStringList m_headers;
};

// True when at least one entry's text equals `text` exactly (case and separators included).
bool IsInList(const FileList& list, const QString& text);

} // namespace orv
