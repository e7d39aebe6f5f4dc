/*
 * Runs one thread per watch that sleeps on a condition variable until the deadline, or until each
 * interval when a bound is given. The destructor sets m_done under the mutex and joins, so the
 * overrun action runs at most once and never after the destructor has returned.
 */
#include "engine/CallWatch.h"

namespace orv {

CallWatch::CallWatch(std::chrono::milliseconds limit, std::function<void()> onOverrun,
                     std::function<bool()> overBound, std::chrono::milliseconds interval) {
    m_thread = std::thread(
        [this, limit, interval, action = std::move(onOverrun), bound = std::move(overBound)] {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            std::unique_lock lock(m_mutex);
            for (;;) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= deadline) {
                    m_cause = Cause::Time;
                    break;
                }
                // Without a bound the thread sleeps straight to the deadline; with one, a 1000 ms
                // limit and 100 ms interval make about ten polls.
                const auto wake = bound ? std::min(deadline, now + interval) : deadline;
                if (m_wake.wait_until(lock, wake, [this] { return m_done; }))
                    return;
                if (bound && bound()) {
                    m_cause = Cause::Bound;
                    break;
                }
            }
            // The lock is released first so that the destructor can set m_done while the action
            // (which may kill the engine) is still running.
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
    m_thread.join();
}

} // namespace orv
