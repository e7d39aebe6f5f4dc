/*
 * Converts files on long-lived threads, each with an event loop, a context object that receives
 * queued jobs, and an automation component made on that thread. convert() marks the first idle
 * worker busy and posts a job to its context. The job runs convertFile there and posts the outcome
 * back, where busy is cleared and done runs on the window's thread. A converting file's dialogs go
 * through Relay, which shows them one at a time on the window's thread while the asking thread
 * blocks until it is answered or cancelled.
 */
#include "convert/ConversionWorkers.h"

#include "base/RunError.h"
#include "convert/Automation.h"
#include "convert/Converter.h"
#include "convert/OutputNames.h"

#include <QThread>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace orv {

namespace {

// Stands in for a component the factory could not make: every application fails to start.
class Unavailable final : public Automation {
public:
    explicit Unavailable(QString why) : m_why(std::move(why)) {}
    // Both lookups throw the same error, carrying the description currentError() gave when the
    // factory failed, so each call on this thread fails with that reason.
    std::shared_ptr<ApplicationObject> CreateObject(const QString&) override {
        throw RunError(err::CannotCreateObject, m_why);
    }
    std::shared_ptr<ApplicationObject> GetObject(const QString&) override {
        throw RunError(err::CannotCreateObject, m_why);
    }

private:
    QString m_why;
};

} // namespace

// The dialogs of the converting threads, shown on the window's thread.
class ConversionWorkers::Relay final : public Interaction {
public:
    Relay(Interaction& ui, ConversionWorkers& home) : m_ui(ui), m_home(home) {}

    MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                         MsgButtons buttons, MsgIcon icon) override {
        // This is the answer given on cancel: an Ok-only box reads as Ok, and any other box reads
        // as No.
        const MsgAnswer cancel = buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::No;
        return ask<MsgAnswer>(
            [=](Interaction& ui) { return ui.messageBox(owner, text, caption, buttons, icon); },
            cancel);
    }
    QString inputBox(QWidget* owner, const QString& prompt, const QString& caption,
                     const QString& defaultText) override {
        return ask<QString>(
            [=](Interaction& ui) { return ui.inputBox(owner, prompt, caption, defaultText); },
            QString());
    }
    QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) override {
        return ask<QStringList>([=](Interaction& ui) { return ui.openFiles(owner, title, filter); },
                                QStringList());
    }
    QString chooseFolder(QWidget* owner, const QString& title,
                         const QString& startFolder) override {
        return ask<QString>(
            [=](Interaction& ui) { return ui.chooseFolder(owner, title, startFolder); }, QString());
    }
    bool openUrl(const QUrl& url) override {
        return ask<bool>([=](Interaction& ui) { return ui.openUrl(url); }, false);
    }

    // On the window's thread: shows what waits, one dialog at a time, unless held.
    void showWaiting() {
        // If a dialog's own event loop runs a queued showWaiting, m_showing makes it return, so
        // dialogs never nest.
        if (m_showing || m_holds > 0)
            return;
        m_showing = true;
        // The hold count is checked again after each dialog, so a hold taken during a dialog stops
        // the queue once that dialog closes.
        while (m_holds == 0) {
            std::shared_ptr<Request> request;
            {
                std::lock_guard lock(m_mutex);
                if (m_cancelled || m_waiting.empty())
                    break;
                // The request is taken out under the lock and shown without it, so other threads
                // can queue requests while the dialog is open.
                request = m_waiting.front();
                m_waiting.pop_front();
            }
            std::exception_ptr failure;
            // An exception from the dialog is handed to the asking thread, which rethrows it in
            // ask().
            try {
                request->show(m_ui);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                request->failure = failure;
                request->done = true;
            }
            m_answered.notify_all();
        }
        m_showing = false;
    }

    void hold(bool on) {
        // Holds nest: two hold(true) calls need two hold(false) calls before dialogs show again.
        // Reaching zero schedules a show, because requests queued meanwhile were skipped.
        m_holds += on ? 1 : -1;
        if (m_holds == 0 && !m_showing)
            scheduleShow();
    }

    // Every waiting thread gets the cancel answer, now and from now on.
    void cancel() {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
            // A dialog already on screen is not closed; its asker wakes on the flag and returns
            // the cancel answer without waiting for that dialog.
            m_waiting.clear();
        }
        m_answered.notify_all();
    }

private:
    struct Request {
        std::function<void(Interaction&)> show;
        bool done = false;
        std::exception_ptr failure;
    };

    template <class R> R ask(std::function<R(Interaction&)> dialog, R cancelAnswer) {
        // The answer and the request are shared with the queued show, so the window's thread can
        // still write into them after a cancelled asker has returned.
        auto answer = std::make_shared<R>(cancelAnswer);
        auto request = std::make_shared<Request>();
        request->show = [dialog = std::move(dialog), answer](Interaction& ui) {
            *answer = dialog(ui);
        };
        std::unique_lock lock(m_mutex);
        if (m_cancelled)
            return cancelAnswer;
        m_waiting.push_back(request);
        lock.unlock();
        scheduleShow();
        lock.lock();
        // This blocks the converting thread until the window's thread marks the request done or
        // cancel() is called.
        m_answered.wait(lock, [&] { return request->done || m_cancelled; });
        if (!request->done)
            return cancelAnswer;
        if (request->failure)
            std::rethrow_exception(request->failure);
        return *answer;
    }

    void scheduleShow() {
        // The call is queued on m_home, so showWaiting runs on that object's thread whichever
        // thread schedules it.
        QMetaObject::invokeMethod(
            &m_home, [this] { showWaiting(); }, Qt::QueuedConnection);
    }

    Interaction& m_ui;
    ConversionWorkers& m_home;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::deque<std::shared_ptr<Request>> m_waiting;
    bool m_cancelled = false;
    // On the window's thread only.
    bool m_showing = false;
    int m_holds = 0;
};

// One converting thread with its own event loop and automation component.
class ConversionWorkers::Worker final : public QThread {
public:
    Worker(AutomationFactory make, Automation& borrowed, bool prepare)
        : m_make(std::move(make)), m_borrowed(borrowed), m_prepare(prepare) {
        // The context now belongs to this thread, so jobs posted to it, even before start(), run
        // here once run() reaches exec(), after any prepare.
        m_context.moveToThread(this);
    }
    ~Worker() override {
        quit();
        wait();
    }

    // Jobs run there, in the order given.
    QObject* context() { return &m_context; }
    // On this thread only, inside a job.
    Automation& automation() { return *m_automation; }
    bool aborted() const {
        std::lock_guard lock(m_mutex);
        return m_aborted;
    }
    // This is called from the window's thread; if the component is not made yet, run() applies the
    // abort as soon as it is.
    void abort() {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
        if (m_automation)
            m_automation->abort();
    }

    bool busy = false; // kept on the window's thread

protected:
    void run() override {
        std::unique_ptr<Automation> own;
        if (m_make) {
            try {
                own = m_make();
            } catch (...) {
                own = std::make_unique<Unavailable>(currentError().description());
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // Without a factory, own stays empty and the borrowed component is used. The pointer
            // is published under the mutex so that abort() sees it, and an earlier abort is
            // replayed here.
            m_automation = own ? own.get() : &m_borrowed;
            if (m_aborted)
                m_automation->abort();
        }
        // Only the first thread prepares, only a component of its own, and not once it has been
        // aborted.
        if (own && m_prepare && !aborted())
            own->prepare();
        exec();
        {
            std::lock_guard lock(m_mutex);
            // The pointer is cleared before own is destroyed, so a later abort() no longer reaches
            // the component.
            m_automation = nullptr;
        }
        // Its engines end here, on the thread that started them.
        own.reset();
    }

private:
    AutomationFactory m_make;
    Automation& m_borrowed;
    bool m_prepare;
    QObject m_context;
    mutable std::mutex m_mutex;
    Automation* m_automation = nullptr;
    bool m_aborted = false;
};

ConversionWorkers::ConversionWorkers(const AutomationFactory& makeAutomation, Automation& borrowed,
                                     int count, Interaction& ui, QWidget* owner)
    : m_relay(std::make_shared<Relay>(ui, *this)), m_owner(owner) {
    // A count below one still gives one thread, and without a factory there is exactly one.
    const int n = makeAutomation ? std::max(1, count) : 1;
    for (int i = 0; i < n; ++i) {
        // The first one starts its engine at once: the start-up check and the first file use it.
        m_workers.push_back(std::make_unique<Worker>(makeAutomation, borrowed, i == 0));
        m_workers.back()->start();
    }
}

ConversionWorkers::~ConversionWorkers() {
    stop();
}

bool ConversionWorkers::hasIdle() const {
    if (m_stopped)
        return false;
    for (const auto& w : m_workers)
        if (!w->busy)
            return true;
    return false;
}

bool ConversionWorkers::allIdle() const {
    for (const auto& w : m_workers)
        if (w->busy)
            return false;
    return true;
}

void ConversionWorkers::convert(const QString& path, const FixedOutputOptions& options,
                                std::shared_ptr<OutputNameClaims> claims,
                                std::function<void(const FileOutcome&)> done) {
    Worker* worker = nullptr;
    for (const auto& w : m_workers)
        if (!w->busy) {
            worker = w.get();
            break;
        }
    // Callers must check hasIdle() first: with no idle thread, or after stop(), this throws.
    if (!worker || m_stopped)
        throw RunError(err::InvalidCall,
                       QStringLiteral("Invalid procedure call or argument: no engine is free"));
    // Busy is set here and cleared only by the callback posted back below, both on the window's
    // thread.
    worker->busy = true;
    Relay* relay = m_relay.get();
    QWidget* owner = m_owner;
    QMetaObject::invokeMethod(
        worker->context(),
        [this, worker, relay, owner, path, options, claims = std::move(claims),
         done = std::move(done)] {
            FileOutcome outcome;
            outcome.source = path;
            // After an abort the file is skipped and the outcome carries only its source path;
            // done still runs.
            if (!worker->aborted())
                outcome =
                    convertFile(worker->automation(), *relay, owner, options, path, claims.get());
            // The outcome is posted back to this object, so busy and done are touched only on this
            // object's thread.
            QMetaObject::invokeMethod(
                this,
                [worker, outcome, done] {
                    worker->busy = false;
                    done(outcome);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ConversionWorkers::onFirstLater(std::function<std::function<void()>(Automation&)> job) {
    if (m_stopped)
        return;
    // The job always goes to the first thread, busy or not, without marking it busy; it runs after
    // anything already queued there.
    Worker* worker = m_workers.front().get();
    QMetaObject::invokeMethod(
        worker->context(),
        [this, worker, job = std::move(job)] {
            if (worker->aborted())
                return;
            std::function<void()> then = job(worker->automation());
            QMetaObject::invokeMethod(
                this,
                [this, then = std::move(then)] {
                    // The follow-up is dropped after stop(), and skipped when the job returned an
                    // empty function.
                    if (!m_stopped && then)
                        then();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ConversionWorkers::holdDialogs(bool hold) {
    m_relay->hold(hold);
}

void ConversionWorkers::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    // Cancelling comes first, because a thread blocked in ask() needs the window's thread to
    // answer it, and the wait() below would block that thread forever.
    m_relay->cancel();
    // Files in progress end at once; idle engines end in good order with their components.
    if (!allIdle())
        for (const auto& w : m_workers)
            w->abort();
    // quit() ends each event loop; wait() returns once run() has destroyed the thread's own
    // component.
    for (const auto& w : m_workers) {
        w->quit();
        w->wait();
    }
}

} // namespace orv
