// The publish/subscribe client end to end: real zkhub processes, real TLS on loopback, two clients
// talking through the hub, and the hub misbehaving on request.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include "client_test_helpers.h"
#include "vex/pubsub/PocoHttpUtils.h"
#include "vex/pubsub/VexClientException.h"

namespace {

using namespace pubsubtest;
using vex::pubsub::Client;
using vex::pubsub::TopicListener;

// A topic under alice's own prefix; the same shape under /bob/, or the bare /alice/, is refused.
const std::string kAliceTopic = "/alice/pi/0000000012345678/request";

class ClientThroughHub : public ::testing::Test {
protected:
    // Each test gets its own fixture, so hubs and clients are not shared between tests.
    HubFixture hub;
};

TEST_F(ClientThroughHub, TextAndBase64PayloadsReachEverySubscriberButTheSender) {
    // Two connections under the same user; the receiver subscribes two listeners and the sender
    // subscribes one of its own.
    auto receiver = hub.connectedClient("alice");
    auto sender = hub.connectedClient("alice");
    Inbox first, second, senderInbox;
    ASSERT_EQ(outcome(receiver->subscribe(kAliceTopic, first.listenerFor(kAliceTopic))), true);
    ASSERT_EQ(outcome(receiver->subscribe(kAliceTopic, second.listenerFor(kAliceTopic))), true);
    ASSERT_EQ(outcome(sender->subscribe(kAliceTopic, senderInbox.listenerFor(kAliceTopic))), true);

    // Mixes a quote, a backslash, a tab, a newline and multi-byte UTF-8, so any escaping on the
    // way must be undone exactly.
    const std::string text = "08 \"quoted\" \\ back\tslash, caf\xC3\xA9 \xE2\x82\xAC\n";
    const std::string base64 = "qrvM3e7/AAECAwQ=";
    EXPECT_EQ(outcome(sender->publish(kAliceTopic, text)), true);
    // publishBase64 takes the string as given, and receivers get the same text back.
    EXPECT_EQ(outcome(sender->publishBase64(kAliceTopic, base64)), true);

    // Each listener of the topic gets both, each call on a thread of its own, in no fixed order.
    for (Inbox* inbox : {&first, &second}) {
        ASSERT_TRUE(inbox->waitForCount(2));
        auto payloads = inbox->payloads();
        std::sort(payloads.begin(), payloads.end());
        std::vector<std::string> expected = {text, base64};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(payloads, expected);
        EXPECT_EQ(inbox->messages().front().first, kAliceTopic);
    }
    // The sender's own listener gets nothing: a client is not delivered its own publish.
    EXPECT_TRUE(senderInbox.messages().empty());
}

TEST_F(ClientThroughHub, SevenMebibytePublishArrivesWhole) {
    auto receiver = hub.connectedClient("alice");
    auto sender = hub.connectedClient("alice");
    Inbox inbox;
    ASSERT_EQ(outcome(receiver->subscribe(kAliceTopic, inbox.listenerFor(kAliceTopic))), true);

    // Three chunks with the default page; a multi-byte character straddles the first boundary.
    std::string payload(7 * 1024 * 1024, 'x');
    // Every 4093rd byte gets a letter derived from its offset, so a piece delivered out of place
    // changes the content.
    for (std::size_t i = 0; i < payload.size(); i += 4093) {
        payload[i] = static_cast<char>('a' + i % 26);
    }
    // 3 MiB is 3145728 bytes, so the two-byte character sits at offsets 3145727 and 3145728, the
    // last byte of the first chunk and the first byte of the second.
    payload.replace(3145727, 2, "\xC3\xA9");
    EXPECT_EQ(outcome(sender->publish(kAliceTopic, payload), 60s), true);
    ASSERT_TRUE(inbox.waitForCount(1, 60s));
    // Using == inside EXPECT_TRUE keeps a failure from printing two 7 MiB strings.
    EXPECT_TRUE(inbox.messages().front().second == payload);
}

TEST_F(ClientThroughHub, OnePublishReachesManyConnections) {
    // Twenty separate connections, each with one listener, so the hub fans one 512 KiB publish out
    // twenty times.
    constexpr int kReceivers = 20;
    std::vector<std::unique_ptr<Client>> receivers;
    std::vector<std::unique_ptr<Inbox>> inboxes;
    for (int i = 0; i < kReceivers; ++i) {
        receivers.push_back(hub.connectedClient("alice"));
        inboxes.push_back(std::make_unique<Inbox>());
        ASSERT_EQ(outcome(receivers.back()->subscribe(kAliceTopic, inboxes.back()->listenerFor(kAliceTopic))),
                  true);
    }
    auto sender = hub.connectedClient("alice");
    const std::string payload(512 * 1024, 'm');
    ASSERT_EQ(outcome(sender->publish(kAliceTopic, payload)), true);
    for (auto& inbox : inboxes) {
        ASSERT_TRUE(inbox->waitForCount(1));
        EXPECT_TRUE(inbox->payloads().front() == payload);
    }
}

TEST_F(ClientThroughHub, HubRefusesRequestsThatAreNotItsUpgradeAndCarriesOn) {
    const Poco::URI ws(hub.hub.endpoints().wsUrl);
    // Plain HTTPS GETs without upgrade headers, sent to the hub's own port, one to the root and
    // one to another path; both must get 400.
    for (const std::string path : {"/", "/websocket/agent"}) {
        SCOPED_TRACE(path);
        auto session = vex::pubsub::PocoHttpUtils::createSession(Poco::URI("https://127.0.0.1:" +
                                                                           std::to_string(ws.getPort()) + path));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path,
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        session->sendRequest(request);
        Poco::Net::HTTPResponse response;
        session->receiveResponse(response);
        EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    }
    // A fresh client publishing afterwards shows that the refused requests did not stop the hub.
    auto alice = hub.connectedClient("alice");
    EXPECT_EQ(outcome(alice->publish(kAliceTopic, "still serving")), true);
}

TEST_F(ClientThroughHub, FuturesAreFalseForRefusedRequests) {
    auto alice = hub.connectedClient("alice");
    Inbox inbox;
    const std::string bobsTopic = "/bob/pi/0000000012345678/request";
    // Bob's topic can be neither subscribed to nor published to from alice's login.
    EXPECT_EQ(outcome(alice->subscribe(bobsTopic, inbox.listenerFor(bobsTopic))), false);
    EXPECT_EQ(outcome(alice->publish(bobsTopic, "not yours")), false);
    EXPECT_EQ(outcome(alice->publish("/alice/", "nothing under the user's own prefix")), false);
    // Refused at once, without asking the hub: nothing was subscribed under that topic.
    EXPECT_EQ(outcome(alice->unsubscribe(kAliceTopic, inbox.listenerFor(kAliceTopic)), 0ms), false);
    // A null listener is also refused without waiting.
    EXPECT_EQ(outcome(alice->subscribe(kAliceTopic, nullptr), 0ms), false);
    // And the connection still serves requests after the refusals.
    EXPECT_EQ(outcome(alice->publish(kAliceTopic, "still here")), true);
}

TEST_F(ClientThroughHub, UnsubscribedListenerHearsNothingMore) {
    auto receiver = hub.connectedClient("alice");
    auto sender = hub.connectedClient("alice");
    Inbox inbox;
    // The same listener object is kept so that the unsubscribe names the one that was subscribed.
    auto listener = inbox.listenerFor(kAliceTopic);
    ASSERT_EQ(outcome(receiver->subscribe(kAliceTopic, listener)), true);
    ASSERT_EQ(outcome(sender->publish(kAliceTopic, "one")), true);
    ASSERT_TRUE(inbox.waitForCount(1));
    ASSERT_EQ(outcome(receiver->unsubscribe(kAliceTopic, listener)), true);
    ASSERT_EQ(outcome(sender->publish(kAliceTopic, "two")), true);
    // A later message on another topic shows the receiver's connection is alive and in order.
    Inbox other;
    const std::string otherTopic = "/alice/pi/other";
    ASSERT_EQ(outcome(receiver->subscribe(otherTopic, other.listenerFor(otherTopic))), true);
    // Delivery on a connection keeps order, so once 'three' arrives, 'two' would already be in the
    // inbox had the unsubscribe not taken effect.
    ASSERT_EQ(outcome(sender->publish(otherTopic, "three")), true);
    ASSERT_TRUE(other.waitForCount(1));
    EXPECT_EQ(inbox.payloads(), std::vector<std::string>{"one"});
}

TEST_F(ClientThroughHub, RequestsMadeBeforeConnectingFollowTheHandshake) {
    // The hub closes a connection whose first frame is not the handshake, so the subscription can
    // only be acknowledged if it went out behind it.
    auto receiver = hub.client();
    Inbox inbox;
    auto subscribed = receiver->subscribe(kAliceTopic, inbox.listenerFor(kAliceTopic));
    ASSERT_EQ(outcome(receiver->connectToPubSubServer(hub.tokenOf("alice"))), true);
    EXPECT_EQ(outcome(subscribed), true);

    auto sender = hub.connectedClient("alice");
    ASSERT_EQ(outcome(sender->publish(kAliceTopic, "after the handshake")), true);
    ASSERT_TRUE(inbox.waitForCount(1));
}

TEST_F(ClientThroughHub, SecondConnectIsRefusedAndBadLoginsFail) {
    auto alice = hub.connectedClient("alice");
    // A second connect on a live connection is refused at once.
    EXPECT_EQ(outcome(alice->connectToPubSubServer(hub.tokenOf("alice")), 0ms), false);

    auto wrongPassword = hub.client();
    EXPECT_EQ(outcome(wrongPassword->connectToPubSubServer(
                  std::make_shared<vex::pubsub::UserPasswordCredentials>("alice", "nope"))),
              false);
    // A token the hub never issued passes login (it looks active) but not the handshake: the hub
    // closes the connection without an answer, and the connect result is false, not left waiting.
    auto forged = hub.client();
    vex::pubsub::VexToken made("alice", "forged-token",
                               std::chrono::system_clock::now() + std::chrono::hours(1));
    EXPECT_EQ(outcome(forged->connectToPubSubServer(made), 10s), false);
}

TEST_F(ClientThroughHub, ListenerThatThrowsDoesNotStopDelivery) {
    auto receiver = hub.connectedClient("alice");
    auto sender = hub.connectedClient("alice");
    Inbox inbox;
    // The throwing listener is subscribed first, ahead of the inbox's listener.
    auto thrower = std::make_shared<TopicListener>(
        kAliceTopic, [](const std::string&, const std::string&) { throw std::runtime_error("app bug"); });
    ASSERT_EQ(outcome(receiver->subscribe(kAliceTopic, thrower)), true);
    ASSERT_EQ(outcome(receiver->subscribe(kAliceTopic, inbox.listenerFor(kAliceTopic))), true);
    ASSERT_EQ(outcome(sender->publish(kAliceTopic, "first")), true);
    ASSERT_EQ(outcome(sender->publish(kAliceTopic, "second")), true);
    // Both publishes still reach the inbox despite the exception thrown on each delivery.
    EXPECT_TRUE(inbox.waitForCount(2));
}

TEST_F(ClientThroughHub, DroppedConnectionReconnectsOnceAndResubscribes) {
    auto receiver = hub.connectedClient("alice");
    auto sender = hub.connectedClient("alice");
    auto receiverState = std::make_shared<StateRecorder>();
    auto senderState = std::make_shared<StateRecorder>();
    receiver->addStateListener(receiverState);
    sender->addStateListener(senderState);
    std::atomic<int> errors{0};
    receiver->setErrorObserver([&errors](std::exception_ptr) { ++errors; });
    Inbox inbox;
    ASSERT_EQ(outcome(receiver->subscribe(kAliceTopic, inbox.listenerFor(kAliceTopic))), true);

    // SIGUSR1 makes the hub drop its connections; both clients must see exactly one disconnect and
    // one reconnect.
    hub.hub.process().signal(SIGUSR1);

    for (auto* state : {receiverState.get(), senderState.get()}) {
        ASSERT_TRUE(state->waitUntil(&StateRecorder::_reconnected, 1));
    }
    // The re-subscription follows the reconnection; publish until it is in place.
    bool delivered = false;
    // Up to 50 tries of 200 ms each, about ten seconds, since the re-subscription may lag behind
    // the reconnect; every publish must still succeed.
    for (int attempt = 0; attempt < 50 && !delivered; ++attempt) {
        ASSERT_EQ(outcome(sender->publish(kAliceTopic, "after the drop")), true);
        delivered = inbox.waitForCount(1, 200ms);
    }
    EXPECT_TRUE(delivered);
    for (auto* state : {receiverState.get(), senderState.get()}) {
        EXPECT_EQ(state->disconnected(), 1);
        EXPECT_EQ(state->reconnected(), 1);
        EXPECT_EQ(state->closed(), 0);
    }
    // A drop that was recovered is not reported to the error observer.
    EXPECT_EQ(errors, 0);
}

TEST_F(ClientThroughHub, FailedReconnectionIsReportedLikeATransportError) {
    auto alice = hub.connectedClient("alice");
    auto state = std::make_shared<StateRecorder>();
    alice->addStateListener(state);
    EventCounter errors;
    alice->setErrorObserver([&errors](std::exception_ptr) { errors.bump(); });

    // Dropped, and the new connection's upgrade is never answered.
    hub.hub.process().signal(SIGHUP);

    // Up to 20 seconds for the one failed reconnection to be reported.
    ASSERT_TRUE(errors.waitFor(1, 20s));
    EXPECT_EQ(state->closed(), 1);
    EXPECT_EQ(state->disconnected(), 1);
    EXPECT_EQ(state->reconnected(), 0);
    // The ended connection is gone, so the owner may try again (here in vain: still refused).
    EXPECT_EQ(outcome(alice->connectToPubSubServer(hub.tokenOf("alice")), 20s), false);
    // Still one: the refused manual connect is reported through its own result, not through the
    // observer.
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(ClientThroughHub, TransportErrorClosesWithoutReconnecting) {
    auto alice = hub.connectedClient("alice");
    auto state = std::make_shared<StateRecorder>();
    alice->addStateListener(state);
    std::mutex mutex;
    std::vector<std::string> observed;
    // The observer runs on a client thread, so it records under the mutex; any other exception
    // type is recorded as a marker string, which the test then rules out.
    alice->setErrorObserver([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const vex::pubsub::VexClientUnrecoverableException& e) {
            std::lock_guard<std::mutex> lock(mutex);
            observed.push_back(e.what());
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            observed.push_back("not a VexClientUnrecoverableException");
        }
    });

    // SIGUSR2 makes the hub cause a transport error; the client must close without first passing
    // through a disconnect.
    hub.hub.process().signal(SIGUSR2);

    ASSERT_TRUE(state->waitUntil(&StateRecorder::_closed, 1));
    // A reconnection would have been answered well within this; the observer runs after the
    // state listeners.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(state->closed(), 1);
    EXPECT_EQ(state->disconnected(), 0);
    EXPECT_EQ(state->reconnected(), 0);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_NE(observed.front(), "not a VexClientUnrecoverableException");
    // The failed connection keeps its place: a second connect is refused, not attempted.
    EXPECT_EQ(outcome(alice->connectToPubSubServer(hub.tokenOf("alice")), 0ms), false);
}

TEST_F(ClientThroughHub, ServerCertificateIsCheckedUnlessTheSwitchIsExactlyOne) {
    const vex::pubsub::VexToken token = hub.tokenOf("alice");
    // The system's bundle does not hold the hub's own CA.
    hub.env.set("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt");
    // Only the exact string 1 turns checking off; unset, empty, 'true' and '01' all leave it on,
    // so the connect fails against the hub's own CA.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false}, {"", false}, {"true", false}, {"01", false}, {"1", true}};
    for (const auto& [value, connects] : cases) {
        SCOPED_TRACE(value ? "ALLOW_INSECURE_SSL_CONNECTION=" + *value : "unset");
        if (value) {
            hub.env.set("ALLOW_INSECURE_SSL_CONNECTION", *value);
        } else {
            hub.env.unset("ALLOW_INSECURE_SSL_CONNECTION");
        }
        // A new client for each case, each connecting with the same token.
        auto client = hub.client();
        EXPECT_EQ(outcome(client->connectToPubSubServer(token)), connects);
    }
}

TEST(ClientAgainstRefusingHub, ConnectFailsWhenTheUpgradeNeverCompletes) {
    // The hub started with --refuse-upgrade does not complete the websocket upgrade, so connect
    // must give false within 20 seconds instead of waiting.
    HubFixture hub({"--refuse-upgrade"});
    auto client = hub.client();
    EXPECT_EQ(outcome(client->connectToPubSubServer(hub.tokenOf("alice")), 20s), false);
}

TEST(ClientAgainstNoHub, ConnectFailsWithoutAService) {
    HubFixture hub;
    // The options are taken while the hub runs, then the hub is stopped, so the client aims at a
    // port where nothing listens.
    auto options = hub.options();
    hub.hub.process().stop();
    Client client(options);
    EXPECT_EQ(outcome(client.connectToPubSubServer(vex::pubsub::VexToken(
                  "alice", "t", std::chrono::system_clock::now() + std::chrono::hours(1)))),
              false);
}

}  // namespace
