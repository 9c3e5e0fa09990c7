// The public face of the publish/subscribe client; all the work is done by ClientImpl.
#include "vex/pubsub/Client.h"

#include "ClientImpl.h"

namespace vex {
namespace pubsub {

// Every call below forwards to one ClientImpl. It is held by shared_ptr because ClientImpl hands
// weak references to itself to its callbacks, and weak_from_this needs shared ownership.
Client::Client(const Options& options) : _impl(std::make_shared<ClientImpl>(options)) {}

// This stops the reconnection thread, cancels the transport and drops all listeners.
// ClientImpl::shutdown returns at once when it has already run, so the second call from
// ClientImpl's own destructor does nothing.
Client::~Client() { _impl->shutdown(); }

connector::Future<bool> Client::connectToPubSubServer(VexToken token) {
    return _impl->connectToPubSubServer(std::move(token));
}

connector::Future<bool> Client::connectToPubSubServer(std::shared_ptr<UserCredentials> credentials) {
    return _impl->connectToPubSubServer(std::move(credentials));
}

// Reads the stored, encrypted user and password and logs in with them. The future is false at once
// if they cannot be read.
connector::Future<bool> Client::connectToPubSubServer() { return _impl->connectToPubSubServer(); }

connector::Future<bool> Client::subscribe(const std::string& topic,
                                          std::shared_ptr<TopicListener> listener) {
    return _impl->subscribe(topic, std::move(listener));
}

connector::Future<bool> Client::unsubscribe(const std::string& topic,
                                            std::shared_ptr<TopicListener> listener) {
    return _impl->unsubscribe(topic, std::move(listener));
}

connector::Future<bool> Client::publish(const std::string& topic, const std::string& payload) {
    return _impl->publish(topic, payload);
}

connector::Future<bool> Client::publishBase64(const std::string& topic, const std::string& payload) {
    return _impl->publishBase64(topic, payload);
}

// The observer hears of transport errors and failed reconnections.
void Client::setErrorObserver(ErrorObserver observer) { _impl->setErrorObserver(std::move(observer)); }

void Client::addStateListener(std::shared_ptr<StateListener> listener) {
    _impl->addStateListener(std::move(listener));
}

void Client::removeStateListener(std::shared_ptr<StateListener> listener) {
    _impl->removeStateListener(std::move(listener));
}

}  // namespace pubsub
}  // namespace vex
