// The future every asynchronous operation of the publish/subscribe library returns. Callers wait on
// it with a time-out and then read the value once; copies share one state.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

#include "connector/FutureErrors.h"
#include "connector/detail/SharedFutureState.h"

namespace connector {

template <typename T>
class Future {
public:
    // A default future has no state: valid() is false and every other call refuses.
    Future() = default;
    explicit Future(std::shared_ptr<detail::SharedFutureState<T>> state)
        : _state(std::move(state)) {}

    bool valid() const { return _state != nullptr; }

    // True when the value (or an error) arrived within the time-out.
    template <typename Rep, typename Period>
    bool wait_for(const std::chrono::duration<Rep, Period>& timeout) const {
        return checkedState().waitFor(timeout);
    }

    void wait() const { checkedState().wait(); }

    bool isReady() const { return checkedState().isResolved(); }

    // Blocks until resolved and returns the value; a second call on any copy throws.
    T get() { return checkedState().take(); }

    // Gives up on the result: get() then throws "Future has been cancelled.".
    void cancel() { checkedState().cancel(); }

private:
    detail::SharedFutureState<T>& checkedState() const {
        if (!_state) {
            throw std::runtime_error(kFutureNotValid);
        }
        return *_state;
    }

    std::shared_ptr<detail::SharedFutureState<T>> _state;
};

// A future that is already resolved with `value`, for operations that finish (or refuse) at once.
template <typename T>
Future<T> makeReadyFuture(T value) {
    auto state = std::make_shared<detail::SharedFutureState<T>>();
    state->setValue(std::move(value));
    return Future<T>(std::move(state));
}

}  // namespace connector
