// The reactive-stream contracts the publish/subscribe transport is built from: a publisher hands
// items to one subscriber as fast as that subscriber's demand allows, and says once when it is done.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "connector/Future.h"

namespace connector {
namespace reactive_streams {

// The link between one publisher and one subscriber; the subscriber raises demand and cancels
// through it. Both operations may be called from any thread.
class Subscription {
public:
    virtual ~Subscription() = default;
    // Adds n items to the demand; a publisher never hands out more than was requested.
    virtual void request(std::uint64_t n) = 0;
    // No more items, please; the publisher stops as soon as it can.
    virtual void cancel() = 0;
};

class Publisher {
public:
    virtual ~Publisher() = default;
};

class Subscriber {
public:
    virtual ~Subscriber() = default;
};

class Processor {
public:
    virtual ~Processor() = default;
};

template <typename T>
class SubscriberAPI : public virtual Subscriber {
public:
    // Called once, before any item; the subscriber keeps only a weak reference, so a publisher that
    // goes away takes its subscription with it.
    virtual void onSubscription(std::weak_ptr<Subscription> subscription) = 0;
    // The stream ended normally. Called at most once, never together with onError for the same end.
    virtual void onComplete() = 0;
    virtual Future<bool> getFuture() = 0;
    virtual void onNext(T&& item) = 0;
    virtual void onError(std::exception_ptr&& error) = 0;
};

template <typename T>
class PublisherAPI : public virtual Publisher {
public:
    virtual void subscribe(std::shared_ptr<SubscriberAPI<T>> subscriber) = 0;
};

template <typename In, typename Out>
class ProcessorAPI : public SubscriberAPI<In>, public PublisherAPI<Out>, public virtual Processor {};

// Largest demand a subscriber can express: "everything you have, for ever".
constexpr std::uint64_t kUnboundedDemand = UINT64_MAX;

// Adds demand without wrapping past the maximum.
inline std::uint64_t addDemand(std::uint64_t current, std::uint64_t more) {
    return more > kUnboundedDemand - current ? kUnboundedDemand : current + more;
}

}  // namespace reactive_streams
}  // namespace connector
