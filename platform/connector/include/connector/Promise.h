// The producing side of a Future. Copies of a promise share one state, so several response handlers
// may hold the promise of one request; when the last copy goes away unresolved, the future reports
// "Promise destroyed before it provided a value." instead of leaving its waiter blocked for ever.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "connector/Future.h"
#include "connector/FutureErrors.h"
#include "connector/detail/SharedFutureState.h"

namespace connector {

template <typename T>
class Promise {
public:
    Promise() : _core(std::make_shared<Core>()) {}

    // May be called once over all copies.
    Future<T> getFuture() {
        if (_core->futureTaken.exchange(true)) {
            throw std::runtime_error(kPromiseAlreadyReturnedFuture);
        }
        return Future<T>(_core->state);
    }

    void setValue(T value) {
        if (!_core->state->setValue(std::move(value))) {
            throw std::runtime_error(kPromiseAlreadyResolved);
        }
    }

    void setException(std::exception_ptr error) {
        if (!_core->state->setException(std::move(error))) {
            throw std::runtime_error(kPromiseAlreadyResolved);
        }
    }

    // For handlers that may race to resolve: false when another copy resolved it first.
    bool trySetValue(T value) { return _core->state->setValue(std::move(value)); }

    bool isResolved() const { return _core->state->isResolved(); }

private:
    struct Core {
        std::shared_ptr<detail::SharedFutureState<T>> state =
            std::make_shared<detail::SharedFutureState<T>>();
        std::atomic<bool> futureTaken{false};

        ~Core() {
            state->setException(std::make_exception_ptr(std::runtime_error(kPromiseDestroyed)));
        }
    };

    std::shared_ptr<Core> _core;
};

}  // namespace connector
