// The state a promise and its futures share: the value or error once it arrives, and who has taken
// it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "connector/FutureErrors.h"

namespace connector {
namespace detail {

template <typename T>
class SharedFutureState {
public:
    // Returns false when the state was already resolved; the first resolution wins.
    bool setValue(T value) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_phase != Phase::Pending) {
                return false;
            }
            _value.emplace(std::move(value));
            _phase = Phase::Ready;
        }
        _ready.notify_all();
        return true;
    }

    bool setException(std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_phase != Phase::Pending) {
                return false;
            }
            _error = std::move(error);
            _phase = Phase::Ready;
        }
        _ready.notify_all();
        return true;
    }

    // A cancelled state wakes its waiters; a value that arrives later is ignored.
    void cancel() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_phase == Phase::Pending || _phase == Phase::Ready) {
                _phase = Phase::Cancelled;
            }
        }
        _ready.notify_all();
    }

    bool isResolved() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _phase != Phase::Pending;
    }

    template <typename Rep, typename Period>
    bool waitFor(const std::chrono::duration<Rep, Period>& timeout) const {
        std::unique_lock<std::mutex> lock(_mutex);
        return _ready.wait_for(lock, timeout, [this] { return _phase != Phase::Pending; });
    }

    void wait() const {
        std::unique_lock<std::mutex> lock(_mutex);
        _ready.wait(lock, [this] { return _phase != Phase::Pending; });
    }

    // Blocks until resolved, then hands the value out exactly once.
    T take() {
        std::unique_lock<std::mutex> lock(_mutex);
        _ready.wait(lock, [this] { return _phase != Phase::Pending; });
        switch (_phase) {
            case Phase::Taken:
                throw std::runtime_error(kFutureAlreadyRetrieved);
            case Phase::Cancelled:
                throw std::runtime_error(kFutureCancelled);
            case Phase::Ready:
                _phase = Phase::Taken;
                if (_error) {
                    std::rethrow_exception(_error);
                }
                return std::move(*_value);
            case Phase::Pending:
                break;
        }
        throw std::runtime_error(kFutureInvalidState);
    }

private:
    enum class Phase { Pending, Ready, Taken, Cancelled };

    mutable std::mutex _mutex;
    mutable std::condition_variable _ready;
    Phase _phase = Phase::Pending;
    std::optional<T> _value;
    std::exception_ptr _error;
};

}  // namespace detail
}  // namespace connector
