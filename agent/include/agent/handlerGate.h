// Keeps the objects main owns alive for the listener threads the library starts: main closes the
// gate and waits for the threads inside before it releases the IO connection and the client.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class handlerGate {
public:
    // True when the handler may run; it must then call leave when done.
    bool enter() {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_closed) {
            return false;
        }
        ++_inside;
        return true;
    }

    void leave() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            --_inside;
        }
        _changed.notify_all();
    }

    // Admits no new handler.
    void close() {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
    }

    // Closes, then waits up to `timeout` for the handlers inside; true when none is left.
    bool drain(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(_mutex);
        _closed = true;
        return _changed.wait_for(lock, timeout, [this] { return _inside == 0; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _closed = false;
    int _inside = 0;
};
