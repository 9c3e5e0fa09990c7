// A bounded FIFO between the transport's threads: producers wait while it is full, the consumer
// waits (with a time-out) while it is empty, and closing it releases everybody for good.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vex {
namespace pubsub {

template <typename T>
class BlockingQueue {
public:
    explicit BlockingQueue(std::uint64_t capacity) : _capacity(capacity == 0 ? 1 : capacity) {}

    // Waits while the queue is full. False (and the item dropped) once the queue is closed.
    bool put(T item) {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [this] { return _closed || _items.size() < _capacity; });
        if (_closed) {
            return false;
        }
        _items.push_back(std::move(item));
        lock.unlock();
        _changed.notify_all();
        return true;
    }

    enum class TakeResult { Taken, TimedOut, Closed };

    // Waits up to `timeout` for an item. A closed queue answers Closed at once, even with items
    // left: after closing nobody is meant to consume them.
    template <typename Rep, typename Period>
    TakeResult take(const std::chrono::duration<Rep, Period>& timeout, T& out) {
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_changed.wait_for(lock, timeout, [this] { return _closed || !_items.empty(); })) {
            return TakeResult::TimedOut;
        }
        if (_closed) {
            return TakeResult::Closed;
        }
        out = std::move(_items.front());
        _items.pop_front();
        lock.unlock();
        _changed.notify_all();
        return TakeResult::Taken;
    }

    // The front item if there is one, without waiting.
    std::optional<T> tryTake() {
        std::unique_lock<std::mutex> lock(_mutex);
        if (_closed || _items.empty()) {
            return std::nullopt;
        }
        std::optional<T> out(std::move(_items.front()));
        _items.pop_front();
        lock.unlock();
        _changed.notify_all();
        return out;
    }

    // Drops what is queued and wakes every waiter; later puts are refused.
    void close() {
        std::deque<T> dropped;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _closed = true;
            dropped.swap(_items);
        }
        _changed.notify_all();
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _items.size();
    }

    std::uint64_t capacity() const { return _capacity; }

private:
    const std::uint64_t _capacity;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<T> _items;
    bool _closed = false;
};

}  // namespace pubsub
}  // namespace vex
