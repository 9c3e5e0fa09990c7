// The WebSocket transport below the client, against a real zkhub over TLS: frame order on a new
// connection, the open wait, completion, and the keep-alive.
#include <gtest/gtest.h>

#include <signal.h>

#include <condition_variable>
#include <mutex>

#include "ClientWebSocketAdapter.h"
#include "IncrementalPublisher.h"
#include "client_test_helpers.h"
#include "vex/pubsub/VexClientException.h"

namespace {

using namespace pubsubtest;
using vex::pubsub::ClientWebSocketAdapter;
using vex::pubsub::IncrementalPublisher;
using vex::pubsub::Message;
namespace rs = connector::reactive_streams;

// "wss://127.0.0.1:PORT/websocket/agent" -> "127.0.0.1:PORT/websocket/agent"
std::string addressOf(const std::string& url) { return url.substr(url.find("://") + 3); }

// Asks for unbounded demand as soon as it is subscribed, then records every signal under one
// mutex. Each change notifies the waiters, so waitFor and waitForCompletion wake on it. Their
// predicates also cover events that arrived before the wait began.
class RecordingSubscriber : public rs::SubscriberAPI<Message> {
public:
    void onSubscription(std::weak_ptr<rs::Subscription> subscription) override {
        if (auto locked = subscription.lock()) {
            locked->request(rs::kUnboundedDemand);
        }
    }
    void onNext(Message&& message) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _messages.push_back(std::move(message));
        _changed.notify_all();
    }
    void onError(std::exception_ptr&&) override {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_errors;
        _changed.notify_all();
    }
    void onComplete() override {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_completions;
        _changed.notify_all();
    }
    connector::Future<bool> getFuture() override { return connector::makeReadyFuture(true); }

    // Returns false if fewer than `messages` arrived within the timeout; callers ASSERT on it.
    bool waitFor(std::size_t messages, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] { return _messages.size() >= messages; });
    }
    bool waitForCompletion(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] { return _completions > 0; });
    }
    std::vector<Message> messages() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _messages;
    }
    int completions() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _completions;
    }
    int errors() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _errors;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Message> _messages;
    int _completions = 0;
    int _errors = 0;
};

// The payload repeats the uuid, and the topic lies under alice's namespace, the user the adapter
// connects as.
Message publishOf(const std::string& uuid) {
    return Message("publish", "/alice/pi/transport", "payload " + uuid, uuid, {}, 1, 1, false);
}

// Publishes queued before the adapter exists must be sent after the handshake, not before it.
TEST(TransportThroughHub, FramesPublishedBeforeOpeningFollowTheHandshake) {
    HubFixture hub;
    auto outbound = std::make_shared<IncrementalPublisher<Message>>();
    for (const char* uuid : {"u-1", "u-2", "u-3"}) {
        outbound->publish(publishOf(uuid));
    }
    auto adapter = std::make_shared<ClientWebSocketAdapter>(addressOf(hub.hub.endpoints().wsUrl),
                                                            outbound, hub.tokenOf("alice"));
    auto inbound = std::make_shared<RecordingSubscriber>();
    adapter->subscribe(inbound);
    adapter->startReactor();

    // The hub closes a connection whose first frame is not the handshake: three clean
    // acknowledgements behind its answer show the order on the wire.
    ASSERT_TRUE(inbound->waitFor(4));
    // Index 0 is the hub's answer to the handshake. Every later frame must be a fault-free
    // acknowledgement, and together they must name the uuids in publish order.
    auto received = inbound->messages();
    EXPECT_EQ(received[0].getType(), "openConnectionResponse");
    std::vector<std::string> acknowledged;
    for (std::size_t i = 1; i < received.size(); ++i) {
        EXPECT_EQ(received[i].getType(), "publishResponse");
        EXPECT_TRUE(received[i].getFaults().empty());
        acknowledged.push_back(received[i].getUuid());
    }
    EXPECT_EQ(acknowledged, (std::vector<std::string>{"u-1", "u-2", "u-3"}));
    // The connection stayed open throughout, so no completion was signalled.
    EXPECT_EQ(inbound->completions(), 0);
}

TEST(TransportThroughHub, ServerCloseCompletesOnceAndLaterFramesAreDropped) {
    HubFixture hub;
    auto outbound = std::make_shared<IncrementalPublisher<Message>>();
    auto adapter = std::make_shared<ClientWebSocketAdapter>(addressOf(hub.hub.endpoints().wsUrl),
                                                            outbound, hub.tokenOf("alice"));
    auto inbound = std::make_shared<RecordingSubscriber>();
    adapter->subscribe(inbound);
    adapter->startReactor();
    ASSERT_TRUE(inbound->waitFor(1));

    // The test relies on this signal making the hub close the connection, which then shows up as a
    // completion.
    hub.hub.process().signal(SIGUSR1);
    ASSERT_TRUE(inbound->waitForCompletion());
    // Frames published after the close must reach nobody, neither as messages nor as errors.
    for (int i = 0; i < 20; ++i) {
        outbound->publish(publishOf("late-" + std::to_string(i)));
    }
    // Upstream completion after the socket's own must not signal a second time.
    adapter->done();
    // Dropping the adapter before the counts are read means any signal emitted during teardown is
    // counted too.
    adapter.reset();
    EXPECT_EQ(inbound->completions(), 1);
    EXPECT_EQ(inbound->errors(), 0);
    // Only the handshake answer from before the close.
    EXPECT_EQ(inbound->messages().size(), 1u);
}

// The hub accepts the connection but never answers the upgrade. startReactor must then throw
// rather than block or return.
TEST(TransportThroughHub, OpenWaitGivesUpOnAnUnansweredUpgrade) {
    HubFixture hub({"--refuse-upgrade"});
    auto adapter = std::make_shared<ClientWebSocketAdapter>(
        addressOf(hub.hub.endpoints().wsUrl), std::make_shared<IncrementalPublisher<Message>>(),
        hub.tokenOf("alice"));
    try {
        adapter->startReactor();
        FAIL() << "startReactor returned although the upgrade was never answered";
    } catch (const vex::pubsub::VexClientUnrecoverableException& e) {
        EXPECT_STREQ(e.what(), "WebSocket connection was not successful");
    }
}

// An unreadable trust file fails in the constructor, before any connection is tried, so a default
// token is enough.
TEST(TransportThroughHub, UnreadableTrustStoreIsReportedAsSuch) {
    HubFixture hub;
    hub.env.set("SSL_CERT_FILE", hub.dir.write("garbage.pem", "not a certificate\n"));
    EXPECT_THROW(ClientWebSocketAdapter(addressOf(hub.hub.endpoints().wsUrl),
                                        std::make_shared<IncrementalPublisher<Message>>(),
                                        vex::pubsub::VexToken()),
                 vex::pubsub::VexTrustStoreAccessException);
}

// Slow by nature: the ping interval is 55 seconds.
TEST(TransportThroughHub, IdleConnectionSendsKeepAliveWithTheUser) {
    // ZK_LOG is set only while the hub starts, so the hub process alone runs at debug level.
    ScopedEnvironment logging;
    logging.set("ZK_LOG", "debug");  // the hub logs every frame it receives
    HubFixture hub;
    logging.unset("ZK_LOG");
    // Kept in a variable so the connection stays open and idle for the whole wait.
    auto alice = hub.connectedClient("alice");
    // The 75-second limit covers one 55-second ping interval plus slack for startup and logging.
    EXPECT_TRUE(zktest::waitForFileContaining(hub.hub.stderrPath(), "{\"data\":\"ping from alice\"}",
                                              std::chrono::seconds(75)));
}

}  // namespace
