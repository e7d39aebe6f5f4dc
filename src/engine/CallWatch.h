#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orv {

// A time limit on one blocking call: unless the watch is destroyed first, `onOverrun` runs on the
// watch's own thread when `limit` has passed. Overrunning calls are ended by making them fail
// (the engine killed or its connection closed), never by abandoning them.
//
// With `overBound`, the watch also asks it about every `interval` while the call runs (on the
// watch's thread) and ends the call the same way as soon as it answers true.
class CallWatch {
public:
    enum class Cause { None, Time, Bound };

    CallWatch(std::chrono::milliseconds limit, std::function<void()> onOverrun,
              std::function<bool()> overBound = {},
              std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    bool fired() const { return m_cause.load() != Cause::None; }
    Cause cause() const { return m_cause.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<Cause> m_cause{Cause::None};
    std::thread m_thread;
};

} // namespace orv
