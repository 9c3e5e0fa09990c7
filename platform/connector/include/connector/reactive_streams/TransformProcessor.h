// A stage that turns each item of its upstream publisher into one item for its single downstream
// subscriber, passing demand and cancellation up and completion and errors down.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "connector/reactive_streams/ReactiveStreams.h"

namespace connector {
namespace reactive_streams {

template <typename In, typename Out>
class TransformProcessor : public ProcessorAPI<In, Out>,
                           public Subscription,
                           public std::enable_shared_from_this<TransformProcessor<In, Out>> {
public:
    using Function = std::function<Out(In)>;

    // The stage subscribes itself to `upstream` before it is returned, so items may reach it (and be
    // dropped for want of a downstream) as soon as the upstream has demand.
    static std::shared_ptr<TransformProcessor> create(const std::shared_ptr<PublisherAPI<In>>& upstream,
                                                      Function function) {
        if (!upstream || !function) {
            throw std::invalid_argument("TransformProcessor needs an upstream and a function.");
        }
        std::shared_ptr<TransformProcessor> stage(new TransformProcessor(std::move(function)));
        upstream->subscribe(stage);
        return stage;
    }

    // --- upstream side
    void onSubscription(std::weak_ptr<Subscription> subscription) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _upstream = std::move(subscription);
    }

    // Runs the function on the caller's thread; several publishers' threads may be here at once.
    void onNext(In&& item) override {
        auto downstream = currentDownstream();
        Out out = _function(std::move(item));
        if (downstream) {
            downstream->onNext(std::move(out));
        }
    }

    // A stream ends once: only the first of onError and onComplete is passed on, however many
    // times the ends of a connection report it.
    void onError(std::exception_ptr&& error) override {
        if (auto downstream = takeDownstreamForEnd()) {
            downstream->onError(std::move(error));
        }
    }

    void onComplete() override {
        if (auto downstream = takeDownstreamForEnd()) {
            downstream->onComplete();
        }
    }

    Future<bool> getFuture() override { return makeReadyFuture(true); }

    // --- downstream side; a later subscriber replaces the earlier one
    void subscribe(std::shared_ptr<SubscriberAPI<Out>> subscriber) override {
        if (!subscriber) {
            throw std::invalid_argument("TransformProcessor cannot subscribe an empty subscriber.");
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _downstream = subscriber;
        }
        subscriber->onSubscription(std::weak_ptr<Subscription>(this->shared_from_this()));
    }

    void request(std::uint64_t n) override {
        if (auto upstream = currentUpstream()) {
            upstream->request(n);
        }
    }

    void cancel() override {
        if (auto upstream = currentUpstream()) {
            upstream->cancel();
        }
    }

private:
    explicit TransformProcessor(Function function) : _function(std::move(function)) {}

    std::shared_ptr<SubscriberAPI<Out>> currentDownstream() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _downstream;
    }

    std::shared_ptr<SubscriberAPI<Out>> takeDownstreamForEnd() {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_ended) {
            return nullptr;
        }
        _ended = true;
        return _downstream;
    }

    std::shared_ptr<Subscription> currentUpstream() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _upstream.lock();
    }

    const Function _function;
    std::mutex _mutex;
    std::weak_ptr<Subscription> _upstream;
    std::shared_ptr<SubscriberAPI<Out>> _downstream;
    bool _ended = false;
};

}  // namespace reactive_streams
}  // namespace connector
