/*
 * Each watch's own thread waits out the limit, and the destructor's done flag decides whether the
 * overrun action runs.
 */
#include "convert/CallWatch.h"

namespace orv {

CallWatch::CallWatch(std::chrono::milliseconds limit, std::function<void()> onOverrun) {
    m_thread = std::thread([this, limit, action = std::move(onOverrun)] {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, limit, [this] { return m_done; }))
            return;
        m_fired = true;
        lock.unlock();
        action();
    });
}

CallWatch::~CallWatch() {
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    // This also waits for an overrun action that is already running to finish.
    m_thread.join();
}

} // namespace orv
