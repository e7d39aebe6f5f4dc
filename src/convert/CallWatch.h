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
class CallWatch {
public:
    CallWatch(std::chrono::milliseconds limit, std::function<void()> onOverrun);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    bool fired() const { return m_fired.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace orv
