// A one-way switch that wakes every thread waiting on it: lets the heartbeat end at once when the
// agent stops instead of finishing its sleeps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class stopLatch {
public:
    void trigger() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopped = true;
        }
        _changed.notify_all();
    }

    bool stopped() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _stopped;
    }

    // Waits up to `timeout` (steady time); true when the latch was triggered.
    bool waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, timeout, [this] { return _stopped; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _stopped = false;
};
