#include "convert/BatchRun.h"

#include "base/AppInfo.h"
#include "base/Interaction.h"
#include "base/Pointer.h"
#include "convert/ConversionWorkers.h"
#include "convert/Converter.h"
#include "convert/OutputNames.h"
#include "convert/OutputOptions.h"
#include "filelist/FileList.h"
#include "folders/PathHelpers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace orv {

namespace {
const QString kLocation = QStringLiteral("in Quarnet2021/08/31.Form1.PushButton7_Click ");

// Claimed when a file is taken (or, for runs out of list order, when the run begins), so that
// names follow the list whichever file ends first.
void claimOutputName(OutputNameClaims& claims, const QString& path, const OutputOptions& options) {
    const QString wanted = CollapseBackslashes(outputPathFor(path, options));
    if (!wanted.isEmpty())
        claims.claim(path, wanted);
}
} // namespace

struct BatchRun::Run {
    int n = 0;    // the entries when the run began
    int next = 1; // the step of the next file to take
    // The entry taken at each step, for runs that do not follow the list; empty otherwise.
    QList<int> entries;
    std::shared_ptr<OutputNameClaims> claims;
    bool stopped = false; // asked to stop while files were in progress
};

BatchRun::BatchRun(Automation& automation, Interaction& ui, QWidget* owner, FileList& list,
                   const OutputOptions& options, BatchView& view, ConversionWorkers& workers,
                   OutputNameClaims* claims, StartOrder order)
    : m_workers(workers), m_automation(automation), m_ui(ui), m_owner(owner), m_list(list),
      m_options(options), m_view(view), m_claims(claims), m_order(order) {}

BatchRun::~BatchRun() = default;

void BatchRun::showProgress(ErrorTrap& trap, int step, const QString& path) {
    trap.step(116, [&] {
        // The share of the list as it stands now, the file now starting included.
        const int m = m_list.count();
        m_view.setProgressValue(static_cast<int>(
            std::floor(static_cast<double>(step) / static_cast<double>(m) * 100.0)));
    });
    trap.step(118, [&] {
        m_view.setProgressText(QStringLiteral("Processing: ") + GetFileNamePart(path));
    });
}

void BatchRun::startConverting() {
    ErrorTrap trap(m_ui, m_owner, kLocation);
    if (m_converting)
        return;
    m_converting = true;

    enum class End { Done, NoFolder, NoFiles, Stop };
    End end = End::Done;
    if (trap.test(104, [&] { return m_list.count() == 0; })) {
        end = End::NoFiles;
    } else if (!trap.test(106, [&] {
                   const bool folderOk = IsFolder(m_options.outputFolder());
                   return folderOk || m_options.saveBeside();
               })) {
        end = End::NoFolder;
    } else if (trap.test(108, [&] { return WarnIfPowerPointOpen(m_automation, m_ui, m_owner); })) {
        end = End::Stop;
    }

    if (end == End::Done) {
        m_run = std::make_unique<Run>();
        m_run->n = m_list.count();
        if (m_claims) {
            // Names worked out before the run: claimed again, they are found as given.
            m_run->claims = std::shared_ptr<OutputNameClaims>(m_claims, [](OutputNameClaims*) {});
        } else {
            m_run->claims = std::make_shared<OutputNameClaims>();
        }
        if (m_order == StartOrder::LargerFirst) {
            QList<qint64> sizes(m_run->n + 1);
            for (int i = 1; i <= m_run->n; ++i) {
                m_run->entries.append(i);
                sizes[i] = QFileInfo(m_list.text(i)).size();
                // Names still follow the list, whichever file is taken first.
                claimOutputName(*m_run->claims, m_list.text(i), m_options);
            }
            std::stable_sort(m_run->entries.begin(), m_run->entries.end(),
                             [&](int a, int b) { return sizes[a] > sizes[b]; });
        }
        dispatch();
        return;
    } else if (end == End::NoFolder) {
        trap.step(136, [&] {
            msgBox(m_ui, m_owner,
                   QStringLiteral("Folder does not exist. Please select another folder."),
                   MsgButtons::Ok);
        });
    } else if (end == End::NoFiles) {
        trap.step(
            138, [&] { msgBox(m_ui, m_owner, QStringLiteral("No files added."), MsgButtons::Ok); });
    }
    m_converting = false;
}

void BatchRun::finish() {
    ErrorTrap trap(m_ui, m_owner, kLocation);
    trap.step(128, [&] { m_view.setMousePointer(pointer::Default); });
    trap.step(130, [&] { m_view.setProgressValue(0); });
    trap.step(132, [&] { m_view.setProgressText(kProgressRestText); });
    trap.step(134, [&] { msgBox(m_ui, m_owner, QStringLiteral("Done."), MsgButtons::Ok); });
    m_view.runEnded();
}

void BatchRun::stopTaking() {
    // No file is taken any more; the run ends, without "Done.", with the last file in progress.
    if (m_workers.allIdle()) {
        m_run.reset();
        m_converting = false;
    } else {
        m_run->next = m_run->n + 1;
        m_run->stopped = true;
    }
}

void BatchRun::dispatch() {
    // A file that ends while a file is being taken (the yield of step 120) is seen to when the
    // taking is over.
    if (m_dispatching) {
        m_dispatchAgain = true;
        return;
    }
    m_dispatching = true;
    ErrorTrap trap(m_ui, m_owner, kLocation);
    do {
        m_dispatchAgain = false;
        while (m_run && m_run->next <= m_run->n && m_workers.hasIdle()) {
            const int step = m_run->next++;
            const int i = m_run->entries.isEmpty() ? step : m_run->entries[step - 1];
            trap.step(112, [&] { m_view.setMousePointer(pointer::Hourglass); });
            // Entries may have been removed while the run yielded; a missing one is passed over.
            if (i > m_list.count())
                continue;
            QString path;
            quint64 key = 0;
            trap.step(114, [&] {
                path = m_list.text(i);
                key = m_list.key(i);
            });
            showProgress(trap, step, path);
            m_view.fileStarting(i, m_run->n, path);
            // A converting file's error box waits until this yield is over, so that the file
            // now being taken is handed on first.
            m_workers.holdDialogs(true);
            trap.step(120, [] { QCoreApplication::processEvents(); });
            m_workers.holdDialogs(false);
            if (m_view.stopRequested()) {
                stopTaking();
                break;
            }
            // The options as they stand now; the name is claimed now, so that names follow the
            // list's order whichever file ends first.
            const FixedOutputOptions options(m_options.saveToFolder(), m_options.saveBeside(),
                                             m_options.outputFolder(), m_options.verify());
            const std::shared_ptr<OutputNameClaims> claims = m_run->claims;
            claimOutputName(*claims, path, options);
            trap.step(122, [&] {
                m_workers.convert(path, options, claims, [this, key](const FileOutcome& outcome) {
                    if (!m_run)
                        return; // the run was stopped
                    if (m_view.stopRequested()) {
                        // A file written before the stop keeps its result, and says so.
                        if (outcome.converted())
                            m_view.entryDone(key, outcome);
                        stopTaking();
                        return;
                    }
                    m_view.entryDone(key, outcome);
                    dispatch();
                });
            });
            trap.step(124, [&] { m_view.setMousePointer(pointer::Hourglass); });
        }
        if (m_run && !m_run->stopped && m_run->next > m_run->n && m_workers.allIdle()) {
            m_run.reset();
            finish();
            m_converting = false;
        }
    } while (m_dispatchAgain && m_run);
    m_dispatching = false;
}

} // namespace orv
