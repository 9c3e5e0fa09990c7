// The head of the outbound chain: the client publishes requests into it, and it hands them on one
// at a time as the transport asks for more. What nobody asked for yet waits in its FIFO.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "connector/Future.h"
#include "connector/reactive_streams/ReactiveStreams.h"

namespace vex {
namespace pubsub {

template <typename T>
class IncrementalPublisher : public connector::reactive_streams::PublisherAPI<T>,
                             public std::enable_shared_from_this<IncrementalPublisher<T>> {
public:
    using Subscriber = connector::reactive_streams::SubscriberAPI<T>;

    class IncrementalSubscription : public connector::reactive_streams::Subscription {
    public:
        explicit IncrementalSubscription(std::weak_ptr<IncrementalPublisher> publisher)
            : _publisher(std::move(publisher)) {}

        // Demand adds up modulo 2^64, as the counter is plain unsigned arithmetic.
        void request(std::uint64_t n) override {
            auto publisher = _publisher.lock();
            if (!publisher) {
                return;
            }
            {
                std::lock_guard<std::mutex> lock(publisher->_mutex);
                _requested += n;
            }
            publisher->deliver();
        }

        void cancel() override {
            auto publisher = _publisher.lock();
            if (!publisher) {
                return;
            }
            std::lock_guard<std::mutex> lock(publisher->_mutex);
            _cancelled = true;
            publisher->_completed = true;
            publisher->_cancelled = true;
        }

    private:
        friend class IncrementalPublisher;
        std::weak_ptr<IncrementalPublisher> _publisher;
        bool _cancelled = false;          // guarded by the publisher's mutex
        std::uint64_t _requested = 0;     // guarded by the publisher's mutex
    };

    // Throws std::invalid_argument "Only one subscription allowed." for a second subscriber or
    // after cancellation.
    void subscribe(std::shared_ptr<Subscriber> subscriber) override {
        if (!subscriber) {
            throw std::invalid_argument("IncrementalPublisher cannot subscribe an empty subscriber.");
        }
        std::shared_ptr<IncrementalSubscription> subscription;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_completed || _cancelled || _subscriber) {
                throw std::invalid_argument("Only one subscription allowed.");
            }
            _subscriber = subscriber;
            _subscription = std::make_shared<IncrementalSubscription>(this->weak_from_this());
            subscription = _subscription;
        }
        subscriber->onSubscription(std::weak_ptr<connector::reactive_streams::Subscription>(subscription));
        deliver();
    }

    // Queues the item and hands on at most one waiting item, on the caller's thread.
    void publish(T&& item) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _fifo.push_back(std::move(item));
        }
        deliver();
    }

    // Hands the front item to the subscriber when it has demand. One item per call: a backlog
    // drains with later publishes and requests.
    void deliver() {
        std::shared_ptr<Subscriber> subscriber;
        T item;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (!_subscriber || _completed || _cancelled || !_subscription ||
                _subscription->_cancelled || _subscription->_requested == 0 || _fifo.empty()) {
                return;
            }
            --_subscription->_requested;
            item = std::move(_fifo.front());
            _fifo.pop_front();
            subscriber = _subscriber;
        }
        subscriber->onNext(std::move(item));
    }

    connector::Future<bool> getFuture() { return connector::makeReadyFuture(true); }

    // Takes out everything nobody asked for yet, oldest first.
    std::deque<T> takeWaiting() {
        std::lock_guard<std::mutex> lock(_mutex);
        std::deque<T> waiting;
        waiting.swap(_fifo);
        return waiting;
    }

    std::size_t waitingCount() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _fifo.size();
    }

private:
    mutable std::mutex _mutex;
    bool _completed = false;
    bool _cancelled = false;
    std::deque<T> _fifo;
    std::shared_ptr<Subscriber> _subscriber;
    std::shared_ptr<IncrementalSubscription> _subscription;
};

}  // namespace pubsub
}  // namespace vex
