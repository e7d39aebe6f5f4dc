#pragma once

#include <QString>
#include <memory>

namespace orv {

// A private folder of its own in an engine's work folder: the one place of the user's file
// system the engine sees when its files are isolated (see PrivateRoot). A deck is copied in
// before the engine opens it, and the engine saves its result here for Orvalis to copy out, so
// that whatever a deck names, the engine finds nothing of the user's beside it.
class WorkCopy {
public:
    // Makes the folder in `workFolder`. isValid() is false, and errno set, when it cannot.
    explicit WorkCopy(const QString& workFolder);
    // Removes the folder and everything in it.
    ~WorkCopy();
    WorkCopy(const WorkCopy&) = delete;
    WorkCopy& operator=(const WorkCopy&) = delete;

    // A copy of `source` in a new folder of `workFolder`, under the source's own name (the
    // engine shows it as the document's title); nullptr with `*error` set to an errno value
    // when it cannot be made.
    static std::shared_ptr<WorkCopy> of(const QString& workFolder, const QString& source,
                                        int* error);

    bool isValid() const { return !m_folder.isEmpty(); }
    // The file `name` in the folder.
    QString path(const QString& name) const;
    // The copied deck (of()), empty otherwise.
    const QString& deck() const { return m_deck; }

    // Copies the regular file `from` (never through a link) to a new file `to` with `mode`:
    // 0 when done, else the errno value of the failure.
    static int copyFile(const QString& from, const QString& to, unsigned mode = 0600);

private:
    QString m_folder;
    QString m_deck;
};

} // namespace orv
