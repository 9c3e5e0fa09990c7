// Forwards one connection's inbound messages, completion and errors to the client.
#include "ClientSubscriber.h"

#include <iostream>

#include "ClientImpl.h"

namespace vex {
namespace pubsub {

// Holds the client only weakly, because the client owns this subscriber; a strong reference here
// would keep both alive.
ClientSubscriber::ClientSubscriber(std::weak_ptr<ClientImpl> client) : _client(std::move(client)) {}

void ClientSubscriber::onSubscription(
    std::weak_ptr<connector::reactive_streams::Subscription> subscription) {
    // The stored reference is recorded even when it has already expired, so a later cancel() finds
    // nothing to cancel instead of an older subscription.
    auto locked = subscription.lock();
    {
        // Taken because cancel() reads _subscription from another thread.
        std::lock_guard<std::mutex> lock(_mutex);
        _subscription = subscription;
    }
    if (!locked) {
        std::cerr << "\nERROR: ClientSubscriber.onSubscription wasn't able to lock channelSubscription"
                  << std::flush;
        return;
    }
    // Unbounded demand means the connection never waits for further requests before delivering.
    locked->request(connector::reactive_streams::kUnboundedDemand);
}

// Returns null once detach() has run or the client is gone; every forwarding method then drops the
// event silently.
std::shared_ptr<ClientImpl> ClientSubscriber::client() {
    if (_detached) {
        return nullptr;
    }
    return _client.lock();
}

// Runs on the connection's read thread and passes the message on without copying it.
void ClientSubscriber::onNext(Message&& message) {
    if (auto target = client()) {
        target->onNext(std::move(message));
    }
}

void ClientSubscriber::onError(std::exception_ptr&& error) {
    if (auto target = client()) {
        target->onError(std::move(error));
    }
}

void ClientSubscriber::onComplete() {
    if (auto target = client()) {
        target->onComplete();
    }
}

connector::Future<bool> ClientSubscriber::getFuture() { return connector::makeReadyFuture(true); }

// The strong reference is taken under the lock, but cancel() runs after the lock is released, so
// the subscription's own cancellation never runs while this mutex is held.
void ClientSubscriber::cancel() {
    std::shared_ptr<connector::reactive_streams::Subscription> subscription;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        subscription = _subscription.lock();
    }
    if (subscription) {
        subscription->cancel();
    }
}

}  // namespace pubsub
}  // namespace vex
