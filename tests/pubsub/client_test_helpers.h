// What the client tests share: a hub with two users, clients connected to it, and recorders for
// topic messages and state changes that a test can wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connector/Future.h"
#include "vex/pubsub/AuthNzClient.h"
#include "vex/pubsub/Client.h"
#include "vex/pubsub/StateListener.h"
#include "vex/pubsub/TopicListener.h"
#include "vex/pubsub/UserPasswordCredentials.h"
#include "zktest/hub_process.h"
#include "zktest/scoped_environment.h"
#include "zktest/temp_dir.h"

namespace pubsubtest {

using namespace std::chrono_literals;

// The outcome of a future within the time-out: its value, or nothing when it did not resolve.
inline std::optional<bool> outcome(connector::Future<bool> future,
                                   std::chrono::milliseconds timeout = 10s) {
    // An invalid future, or one still pending after the time-out, gives no value rather than
    // blocking in get().
    if (!future.valid() || !future.wait_for(timeout)) {
        return std::nullopt;
    }
    try {
        // A future that resolves with an exception also yields no value, so callers cannot tell a
        // time-out from a failure.
        return future.get();
    } catch (...) {
        return std::nullopt;
    }
}

using zktest::ScopedEnvironment;

// Collects (topic, payload) pairs from listener threads.
class Inbox {
public:
    std::shared_ptr<vex::pubsub::TopicListener> listenerFor(const std::string& topic) {
        // The callback captures this, so the Inbox must outlive every listener it hands out.
        // Messages from every topic land in the same list, in arrival order.
        return std::make_shared<vex::pubsub::TopicListener>(
            topic, [this](const std::string& t, const std::string& payload) {
                {
                    std::lock_guard<std::mutex> lock(_mutex);
                    _messages.emplace_back(t, payload);
                }
                // The lock is released before notifying, so a woken waiter can take it at once.
                _arrived.notify_all();
            });
    }

    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate is checked under the lock, so messages that arrived before the call count
        // too. Returns false if fewer than count messages arrived within the time-out.
        return _arrived.wait_for(lock, timeout, [&] { return _messages.size() >= count; });
    }

    std::vector<std::pair<std::string, std::string>> messages() {
        std::lock_guard<std::mutex> lock(_mutex);
        // Returns a copy, so the caller can read it while listener threads keep appending.
        return _messages;
    }

    std::vector<std::string> payloads() {
        std::vector<std::string> result;
        for (auto& message : messages()) {
            result.push_back(message.second);
        }
        return result;
    }

private:
    std::mutex _mutex;
    std::condition_variable _arrived;
    std::vector<std::pair<std::string, std::string>> _messages;
};

// Counts calls from other threads, e.g. of an error observer.
class EventCounter {
public:
    void bump() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_count;
        }
        _changed.notify_all();
    }
    bool waitFor(int atLeast, std::chrono::milliseconds timeout = 15s) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] { return _count >= atLeast; });
    }
    int count() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _count;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _count = 0;
};

// Counts state-listener calls.
class StateRecorder : public vex::pubsub::StateListener {
public:
    void onDisconnected() override { bump(_disconnected); }
    void onReconnected() override { bump(_reconnected); }
    void onClosed() override { bump(_closed); }

    int disconnected() { return read(_disconnected); }
    int reconnected() { return read(_reconnected); }
    int closed() { return read(_closed); }

    // Takes a pointer to one of the public counters, for example
    // waitUntil(&StateRecorder::_closed, 1).
    bool waitUntil(int StateRecorder::*counter, int atLeast, std::chrono::milliseconds timeout = 15s) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] { return this->*counter >= atLeast; });
    }

    // These are public so a test can name them in waitUntil. Read them through disconnected() and
    // the like, which take the lock.
    int _disconnected = 0;
    int _reconnected = 0;
    int _closed = 0;

private:
    void bump(int& counter) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++counter;
        }
        _changed.notify_all();
    }
    int read(int& counter) {
        std::lock_guard<std::mutex> lock(_mutex);
        return counter;
    }
    std::mutex _mutex;
    std::condition_variable _changed;
};

// A zkhub with users "alice" and "bob", trusted through SSL_CERT_FILE.
class HubFixture {
public:
    // Extra arguments follow the two user definitions on the hub's command line.
    explicit HubFixture(const std::vector<std::string>& extraArguments = {}) {
        std::vector<std::string> arguments = {"--user", "alice:alice-pw", "--user", "bob:bob-pw"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        // dir is declared before hub, so the temporary directory exists when the hub starts in it
        // and is destroyed only after the hub.
        hub = zktest::HubProcess::start(ZK_BIN_DIR, dir.file("hub"), arguments);
        // Cleared so that values left in the outer environment do not take part in the run; the
        // hub's CA file is then named through SSL_CERT_FILE.
        env.unset("ALLOW_INSECURE_SSL_CONNECTION");
        env.unset("SSL_CERT_DIR");
        env.set("SSL_CERT_FILE", hub.endpoints().caPath);
    }

    vex::pubsub::Client::Options options() const {
        return {{"service.url", hub.endpoints().wsUrl}, {"authnz.url", hub.endpoints().loginUrl}};
    }

    // Matches the passwords given to the hub: the user name plus "-pw".
    static std::string passwordOf(const std::string& user) { return user + "-pw"; }

    std::unique_ptr<vex::pubsub::Client> client() {
        return std::make_unique<vex::pubsub::Client>(options());
    }

    // A client logged in as `user` and answered by the hub.
    std::unique_ptr<vex::pubsub::Client> connectedClient(const std::string& user) {
        auto c = client();
        auto connected = outcome(c->connectToPubSubServer(
            std::make_shared<vex::pubsub::UserPasswordCredentials>(user, passwordOf(user))));
        // A false result and no result within the time-out both count as failure.
        if (connected != std::optional<bool>(true)) {
            throw std::runtime_error("client of " + user + " did not connect");
        }
        return c;
    }

    vex::pubsub::VexToken tokenOf(const std::string& user) {
        // Logs in directly against the hub's login URL, without a Client, for tests that need a
        // real token.
        vex::pubsub::AuthNzClient login(hub.endpoints().loginUrl);
        return login.login(vex::pubsub::UserPasswordCredentials(user, passwordOf(user)));
    }

    zktest::TempDir dir;
    zktest::HubProcess hub;
    ScopedEnvironment env;
};

}  // namespace pubsubtest
