#pragma once

#include "convert/BatchRun.h"

#include <QHash>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace orv {

// The size and modification time of a source as a conversion found it.
struct SourceStamp {
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;

    bool operator==(const SourceStamp&) const = default;
};

// A regular file's stamp; nothing when it cannot be read or is no regular file.
std::optional<SourceStamp> stampOf(const QString& path);

// Where a result keeps the record of the source it was made from: an extended attribute, so
// that the result's content stays the engine's and a copy within the file system keeps it.
inline constexpr char kOriginAttribute[] = "user.orvalis.source";

// The source a result was made from: its key (its path below the folder argument, see
// BatchFile), so that hosts mounting the decks at different places agree, and its stamp.
struct ResultOrigin {
    QString key;
    SourceStamp stamp;
};

// Writes the record on `output`. False with errno set when it cannot (ENOTSUP: the file system
// keeps no such attributes); a result without a record is converted again by a resumed run.
bool recordOrigin(const QString& output, const ResultOrigin& origin);
// The record a result carries; nothing when it has none or none that this version reads.
std::optional<ResultOrigin> readOrigin(const QString& output);

// What a resumed run finds at a source's output.
enum class ResultState {
    Missing,       // no result yet (or not a file)
    SourceItself,  // the output is the source (a .ppt taken with --ext ppt)
    UpToDate,      // made from this very source as it is now
    NoRecord,      // a result, but nothing says what it was made from
    OtherSource,   // made from another source (one removed or renamed since, say)
    SourceChanged, // made from this source, which has changed since
};

ResultState resultState(const QString& source, const QString& key, const QString& output);

// Why a file whose result exists is converted again, for its report row; empty for Missing,
// SourceItself and UpToDate.
QString reconvertReason(ResultState state);

// Passes everything on to `inner`, and records on each converted file's result the source it
// was made from: the stamp the source had before it was converted, so that a source changed
// during its conversion is converted again next time. `cannotRecord` hears of the first result
// that cannot carry a record, with errno's value.
class OriginRecordingView final : public BatchView {
public:
    OriginRecordingView(BatchView& inner, QHash<QString, ResultOrigin> origins,
                        std::function<void(const QString& output, int error)> cannotRecord)
        : m_inner(inner), m_origins(std::move(origins)), m_cannotRecord(std::move(cannotRecord)) {}

    void setMousePointer(int value) override { m_inner.setMousePointer(value); }
    void setProgressValue(int value) override { m_inner.setProgressValue(value); }
    void setProgressText(const QString& text) override { m_inner.setProgressText(text); }
    bool stopRequested() const override { return m_inner.stopRequested(); }
    void fileStarting(int step, int steps, const QString& path) override {
        m_inner.fileStarting(step, steps, path);
    }
    void fileDone(const FileOutcome& outcome) override;

private:
    BatchView& m_inner;
    const QHash<QString, ResultOrigin> m_origins; // by source path
    std::function<void(const QString&, int)> m_cannotRecord;
    std::mutex m_mutex;
    bool m_told = false;
};

} // namespace orv
