// Publishing, subscriptions and answers of the agent, over the library's client.
#include "agent/pubsubClient.h"

#include <iostream>
#include <map>
#include <stdexcept>

#include "agent/agentExit.h"
#include "agent/base64Text.h"
#include "agent/topicNames.h"
#include "rpishared/zklogger.h"

namespace {

using Milliseconds = std::chrono::milliseconds;

// Only the connect wait turns a time-out into failure; publish goes on after its wait either way,
// while subscribe and unsubscribe only log that they failed.
constexpr Milliseconds kConnectWait(30000);
constexpr Milliseconds kPublishWait(1000);
constexpr Milliseconds kSubscribeWait(1000);
constexpr Milliseconds kUnsubscribeWait(2000);

const char kConnectFailed[] = "Fail to connect. Run 'sudo zemrak-rpi-setup' to set it up.\n";

}  // namespace

// _client stays empty until connect succeeds, so publish, subscribe and unsubscribe throw
// logic_error if they are called before then.
pubsubClient::pubsubClient(std::string user, std::string serial)
    : _user(std::move(user)), _serial(std::move(serial)) {}

pubsubClient::~pubsubClient() {
    // Errors the library reports while it closes the connection are no longer ours to act on,
    // and the observer must not outlive the members it reads.
    _connected = false;
    _client.reset();
}

// The first URL becomes the service address and the second the login address; a failed or
// unanswered connection prints the setup hint and throws agentExit(14).
void pubsubClient::connect(std::pair<std::string, std::string> urls, vex::pubsub::VexToken token) {
    zkdebug::print(zklogger(), "%\n", urls.first);
    zkdebug::print(zklogger(), "%\n", urls.second);
    _client = std::make_shared<vex::pubsub::Client>(std::map<std::string, std::string>{
        {"service.url", urls.first}, {"authnz.url", urls.second}});

    // The library calls the observer with its own lock held, on its own thread: end the process
    // from there without touching the client again.
    _client->setErrorObserver([this](std::exception_ptr) {
        // Errors before a successful connect, and after the destructor clears the flag, are
        // ignored here; a failed connect is reported by the exception thrown below instead.
        if (!_connected.load()) {
            return;
        }
        zkdebug::print(zklogger(), "VEX onError occurred\n");
        endProcess(17);
    });

    auto connected = _client->connectToPubSubServer(std::move(token));
    // Calling wait_for on a future with no shared state is undefined, so that case is refused
    // first.
    if (!connected.valid()) {
        throw std::runtime_error("Future state isn't valid!");
    }
    // A connection whose answer never comes would otherwise keep the agent waiting for ever:
    // after 30 seconds it counts as failed.
    const bool ready = connected.wait_for(kConnectWait);
    // get is reached only when the wait reported ready, so it does not block; a false answer and a
    // time-out both count as failure.
    const bool ok = ready && connected.get();
    if (!ok) {
        std::cout << kConnectFailed << std::flush;
        // The client is dropped before the exit exception, so no half-made connection outlives the
        // failed start.
        _client.reset();
        throw agentExit(14);
    }
    // Set only after success, so from here on a library error ends the process through the
    // observer.
    _connected = true;
    std::cout << "zkpubsubclient is running.\n" << std::flush;
}

// For example, user "u1", serial "s9" and base "res" give "/u1/pi/s9/res".
std::string pubsubClient::fullTopic(const std::string& base) const {
    return "/" + _user + "/pi/" + _serial + "/" + base;
}

void pubsubClient::publish(const std::string& topic, const std::string& message) {
    // _mutex serialises publishes and guards _lastPublish, which lastPublish reads under the same
    // lock.
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_client) {
        throw std::logic_error("publish before the client is connected");
    }
    const auto start = std::chrono::steady_clock::now();
    auto sent = _client->publish(topic, message);
    if (sent.valid()) {
        // The wait is capped at one second and its result is ignored: a slow acknowledgement
        // delays the caller but never fails it, and _lastPublish is still updated.
        sent.wait_for(kPublishWait);
    }
    const auto elapsed =
        std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start);
    zkdebug::print(zklogger(), "publish %\nmsg sent in % milliseconds\n", topic,
                   static_cast<long long>(elapsed.count()));
    _lastPublish = std::chrono::system_clock::now();
    zkdebug::print(zklogger(), "timestamp %\n",
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                              _lastPublish.time_since_epoch())
                                              .count()));
}

void pubsubClient::subscribe(const std::string& topic, Callback callback) {
    if (!_client) {
        throw std::logic_error("subscribe before the client is connected");
    }
    // The callback is captured by copy, so the listener keeps it valid for as long as the library
    // holds the listener.
    auto listener = std::make_shared<vex::pubsub::TopicListener>(
        topic, [callback](const std::string& t, const std::string& m) { callback(t, m); });
    auto confirmed = _client->subscribe(topic, listener);
    // A subscription not confirmed within one second keeps no listener, so a later unsubscribe of
    // that topic passes an empty one.
    if (confirmed.valid() && confirmed.wait_for(kSubscribeWait)) {
        {
            std::lock_guard<std::mutex> lock(_listenersMutex);
            topicListeners.emplace(topic, listener);
        }
        zkdebug::print(zklogger(), "subscribed to %\n", topic);
    } else {
        zkdebug::print(zklogger(), "failed to subscribe to %\n", topic);
    }
}

void pubsubClient::unsubscribe(const std::string& topic) {
    // Standard exceptions, the unconnected case included, are logged here and not passed on to the
    // caller.
    try {
        if (!_client) {
            throw std::logic_error("unsubscribe before the client is connected");
        }
        std::shared_ptr<vex::pubsub::TopicListener> listener;
        {
            std::lock_guard<std::mutex> lock(_listenersMutex);
            auto found = topicListeners.find(topic);
            if (found != topicListeners.end()) {
                listener = found->second;
            }
        }
        // An unknown topic hands the library an empty listener, which it refuses at once.
        auto done = _client->unsubscribe(topic, listener);
        // The entry is removed below whether or not the library confirmed within two seconds.
        if (done.valid() && done.wait_for(kUnsubscribeWait)) {
            zkdebug::print(zklogger(), "unsubscribed to %\n", topic);
        } else {
            zkdebug::print(zklogger(), "unsubscribe failed for  \n ", topic);
        }
        std::lock_guard<std::mutex> lock(_listenersMutex);
        // Only the listener handed back goes: a subscription made meanwhile stays.
        auto found = topicListeners.find(topic);
        if (found != topicListeners.end() && found->second == listener) {
            topicListeners.erase(found);
        }
    } catch (const std::exception&) {
        zkdebug::print(zklogger(), "fail to unsubscribe to topic \n", topic);
    }
}

void pubsubClient::sendString(const std::string& text) {
    zkdebug::print(zklogger(), "sending string\n");
    // Text answers go out with an "s" prefix and byte answers with "b" and Base64, all on the same
    // response topic.
    publish(fullTopic(topicName::kResponse), "s" + text);
}

void pubsubClient::sendByte(uint8_t value) {
    zkdebug::print(zklogger(), "sending byte %\n", static_cast<unsigned>(value));
    std::string text;
    try {
        // An encoding error drops the answer: it is logged and nothing is published, so the host
        // receives no reply.
        text = "b" + encodeBase64(&value, &value + 1);
    } catch (const std::exception& e) {
        zkdebug::print(zklogger(), "invalid byte response - %\n", e.what());
        return;
    } catch (...) {
        zkdebug::print(zklogger(), "invalid byte response - unknown error\n");
        return;
    }
    publish(fullTopic(topicName::kResponse), text);
}

// data must point to at least length readable bytes, since the whole range is encoded.
void pubsubClient::sendByteArray(const uint8_t* data, size_t length) {
    zkdebug::print(zklogger(), "sending % bytes\n", length);
    std::string text;
    try {
        text = "b" + encodeBase64(data, data + length);
    } catch (const std::exception& e) {
        zkdebug::print(zklogger(), "invalid byte array response - %\n", e.what());
        return;
    } catch (...) {
        zkdebug::print(zklogger(), "invalid byte array response - unknown error\n");
        return;
    }
    publish(fullTopic(topicName::kResponse), text);
}

std::chrono::system_clock::time_point pubsubClient::lastPublish() {
    // The lock keeps this read from overlapping publish's write of _lastPublish.
    std::lock_guard<std::mutex> lock(_mutex);
    return _lastPublish;
}
