// The publish/subscribe client: connect with a token or credentials, subscribe topic listeners,
// publish text or Base64 payloads (large ones in chunks), and hear about the connection's state.
// Every request returns a future of bool: true once the service acknowledged it, false when it was
// refused or not carried out. Futures of requests whose connection went away never resolve, so
// wait on them with a time-out.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "connector/Future.h"
#include "vex/pubsub/StateListener.h"
#include "vex/pubsub/TopicListener.h"
#include "vex/pubsub/UserCredentials.h"
#include "vex/pubsub/VexToken.h"

namespace vex {
namespace pubsub {

class ClientImpl;

class Client {
public:
    using Options = std::map<std::string, std::string>;
    using ErrorObserver = std::function<void(std::exception_ptr)>;

    // Options: "service.url" (wss://host[:port]/path), "authnz.url" (login service),
    // "client.maxPageSizeInBytes" (largest chunk payload, default 3145728), "cpuid.dir",
    // "cpuid.file". Throws std::invalid_argument "At least one parameter was malformed." for a
    // malformed URL or number.
    explicit Client(const Options& options);
    // Closes the connection and waits for the client's own threads; listener threads already
    // started run on.
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects with this token (logging in first only if it is no longer active).
    connector::Future<bool> connectToPubSubServer(VexToken token);
    // Logs in with these credentials, then connects.
    connector::Future<bool> connectToPubSubServer(std::shared_ptr<UserCredentials> credentials);
    // Logs in with the credentials stored on this device, then connects.
    connector::Future<bool> connectToPubSubServer();

    connector::Future<bool> subscribe(const std::string& topic, std::shared_ptr<TopicListener> listener);
    connector::Future<bool> unsubscribe(const std::string& topic,
                                        std::shared_ptr<TopicListener> listener);
    connector::Future<bool> publish(const std::string& topic, const std::string& payload);
    // For a payload that already is Base64 text.
    connector::Future<bool> publishBase64(const std::string& topic, const std::string& payload);

    // Called when the transport reports an error, with the client's lock held: it must not call
    // back into the client. Set it before connecting.
    void setErrorObserver(ErrorObserver observer);
    void addStateListener(std::shared_ptr<StateListener> listener);
    void removeStateListener(std::shared_ptr<StateListener> listener);

private:
    std::shared_ptr<ClientImpl> _impl;
};

}  // namespace pubsub
}  // namespace vex
