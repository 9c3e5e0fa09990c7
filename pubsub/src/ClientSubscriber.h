// The client's end of one connection's inbound chain. A new one serves each connection; when the
// client moves on to the next connection it detaches the old one, so late completions and errors
// of a connection that is being torn down no longer reach the client.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "connector/reactive_streams/ReactiveStreams.h"
#include "vex/pubsub/Message.h"

namespace vex {
namespace pubsub {

class ClientImpl;

class ClientSubscriber : public connector::reactive_streams::SubscriberAPI<Message> {
public:
    explicit ClientSubscriber(std::weak_ptr<ClientImpl> client);

    // Asks for everything the connection will ever deliver.
    void onSubscription(std::weak_ptr<connector::reactive_streams::Subscription> subscription) override;
    void onNext(Message&& message) override;
    void onError(std::exception_ptr&& error) override;
    void onComplete() override;
    connector::Future<bool> getFuture() override;

    void detach() { _detached = true; }
    // Cancels the subscription it received, if that still exists.
    void cancel();

private:
    std::shared_ptr<ClientImpl> client();

    std::weak_ptr<ClientImpl> _client;
    std::atomic<bool> _detached{false};
    std::mutex _mutex;
    std::weak_ptr<connector::reactive_streams::Subscription> _subscription;
};

}  // namespace pubsub
}  // namespace vex
