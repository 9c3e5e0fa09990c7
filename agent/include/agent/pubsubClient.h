// The agent's side of the publish/subscribe connection: the board's topic names, publishing one
// message at a time, subscriptions, and the three kinds of answer on the response topic.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "vex/pubsub/Client.h"
#include "vex/pubsub/TopicListener.h"
#include "vex/pubsub/VexToken.h"

// Safe from any thread. Publishing is serialised: each publish holds _mutex while it waits up to a
// second for the service's acknowledgement, so answers, discovery answers and pings leave one at a
// time. Publishing never reports failure; a publish that is not acknowledged in time is only
// visible through the elapsed time in the log.
//
// publish, subscribe and unsubscribe are virtual so that tests can watch what the agent answers
// without a service.
class pubsubClient {
public:
    // Runs on a thread of its own for every message, started by the library.
    using Callback = std::function<void(std::string topic, std::string message)>;

    pubsubClient(std::string user, std::string serial);
    virtual ~pubsubClient();
    pubsubClient(const pubsubClient&) = delete;
    pubsubClient& operator=(const pubsubClient&) = delete;

    // Builds the library client for (service URL, login URL) and connects with `token`, waiting
    // up to 30 seconds. On failure prints "Fail to connect. Run 'sudo zemrak-rpi-setup' to set it
    // up." and throws agentExit(14); on success prints "zkpubsubclient is running.". From then on
    // an error reported by the library ends the process with status 17.
    void connect(std::pair<std::string, std::string> urls, vex::pubsub::VexToken token);

    // "/" + user + "/pi/" + serial + "/" + base.
    std::string fullTopic(const std::string& base) const;

    virtual void publish(const std::string& topic, const std::string& message);

    // Keeps the listener for a later unsubscribe only when the service confirmed the subscription
    // within a second; an unconfirmed one is logged and not retried.
    virtual void subscribe(const std::string& topic, Callback callback);
    virtual void unsubscribe(const std::string& topic);

    // Answers on fullTopic("response"): "s" + text, or "b" + Base64 of the bytes.
    void sendString(const std::string& text);
    void sendByte(uint8_t value);
    void sendByteArray(const uint8_t* data, size_t length);

    // End of the last publish; the epoch before the first one.
    std::chrono::system_clock::time_point lastPublish();

    const std::string& user() const { return _user; }
    const std::string& serial() const { return _serial; }

protected:
    std::shared_ptr<vex::pubsub::Client> _client;
    const std::string _user;
    const std::string _serial;
    std::mutex _mutex;
    std::chrono::system_clock::time_point _lastPublish{};

private:
    // The listener of every confirmed subscription, by full topic, so that it can be handed back
    // to the library's unsubscribe. An entry is never replaced.
    std::unordered_map<std::string, std::shared_ptr<vex::pubsub::TopicListener>> topicListeners;
    // Subscriptions change from the start-up thread, the heartbeat thread and request threads.
    std::mutex _listenersMutex;
    // Errors the library reports while the first connection is being made are that attempt's
    // failure (status 14), not a broken connection (status 17).
    std::atomic<bool> _connected{false};
};
