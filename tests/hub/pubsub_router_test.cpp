// The hub's publish/subscribe rules, frame in and frames out, read back with the client library's
// own decoder so the answers are checked the way a board reads them.
#include <gtest/gtest.h>

#include "PubSubFrames.h"
#include "PubSubRouter.h"
#include "vex/pubsub/Message.h"
#include "vex/pubsub/MessageToFromJson.h"
#include "vex/pubsub/VexToken.h"

namespace zkhub {
namespace {

using vex::pubsub::Message;
using vex::pubsub::MessageToFromJson;

// Frames travel as shared immutable strings; the publish case compares these pointers to prove a
// frame is forwarded without being copied or re-encoded.
SharedText text(const std::string& s) { return std::make_shared<const std::string>(s); }

// Only the token string matters to the router: the name "whoever" in the handshake is ignored, and
// the user comes from the fixture's resolver.
std::string handshake(const std::string& token) {
    return MessageToFromJson::openConnectionMessage(
        vex::pubsub::VexToken("whoever", token, std::chrono::system_clock::now()));
}

// count and number are the chunk total and chunk index, and base64 marks the payload form; by
// default a request is chunk 1 of 1.
std::string request(const std::string& type, const std::string& topic, const std::string& uuid,
                    const std::string& payload = "", std::uint32_t count = 1,
                    std::uint32_t number = 1, bool base64 = false) {
    return MessageToFromJson::JSONStringFromMessage(
        Message(type, topic, payload, uuid, {}, count, number, base64));
}

// Decodes with the client library, so answers are read the way a client would read them.
Message decode(const RouterVerdict::Outgoing& frame) {
    return MessageToFromJson::MessageFromJsonString(*frame.text);
}

class HubPubSubRouter : public ::testing::Test {
protected:
    // The resolver maps only these two tokens to users; any other token, such as "stolen",
    // resolves to nothing and fails the handshake.
    HubPubSubRouter()
        : router([](const std::string& token) -> std::optional<std::string> {
              if (token == "alice-token") {
                  return std::string("alice");
              }
              if (token == "bob-token") {
                  return std::string("bob");
              }
              return std::nullopt;
          }) {}

    // A connection that completed its handshake as the owner of `token`.
    void open(ConnectionId id, const std::string& token) {
        // ASSERT_* inside this void helper returns only from the helper, so a failed handshake is
        // reported but the calling test carries on.
        router.connect(id);
        RouterVerdict verdict = router.onFrame(id, text(handshake(token)));
        ASSERT_FALSE(verdict.closeSender);
        ASSERT_EQ(verdict.frames.size(), 1u);
        EXPECT_EQ(decode(verdict.frames[0]).getType(), "openConnectionResponse");
    }

    RouterVerdict send(ConnectionId id, const std::string& frame) { return router.onFrame(id, text(frame)); }

    PubSubRouter router;
};

// Each refused first frame must close the connection with policy violation, send no frames, give a
// refusal reason and leave no user. Each case uses a fresh id that is disconnected afterwards, so
// after seven cases a valid handshake on id 8 still succeeds.
TEST_F(HubPubSubRouter, ConnectionMustOpenWithAValidHandshake) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"bad token", handshake("stolen")},
        {"subscribe first", request("subscribe", "/alice/t", "u")},
        {"not JSON", "hello"},
        {"empty", ""},
        {"array", "[1,2]"},
        {"keep-alive first", "{\"data\":\"ping from alice\"}"},
        {"token not text", "{\"token\":7,\"openConnection\":{}}"},
    };
    ConnectionId id = 1;
    for (const auto& [name, frame] : refused) {
        SCOPED_TRACE(name);
        router.connect(id);
        RouterVerdict verdict = send(id, frame);
        EXPECT_TRUE(verdict.closeSender);
        EXPECT_EQ(verdict.closeCode, PubSubRouter::kClosePolicyViolation);
        EXPECT_TRUE(verdict.frames.empty());
        EXPECT_FALSE(verdict.refusal.empty());
        EXPECT_EQ(router.userOf(id), std::nullopt);
        router.disconnect(id++);
    }
    open(id, "alice-token");
    EXPECT_EQ(router.userOf(id), "alice");
}

TEST_F(HubPubSubRouter, AcknowledgementsCarryTheRequestAndFaultsOutsideTheUsersTopics) {
    open(1, "alice-token");
    struct Case {
        std::string type;
        std::string topic;
        bool allowed;
    };
    // Only topics under "/alice/" with a non-empty rest are allowed: "/alice/" has an empty rest,
    // "/alice" lacks the slash, "alice/x" lacks the leading slash, and "/alicex/y" merely starts
    // with the same letters.
    const std::vector<Case> cases = {
        {"subscribe", "/alice/pi/1/request", true},  {"unsubscribe", "/alice/pi/1/request", true},
        {"subscribe", "/bob/pi/1/request", false},   {"subscribe", "/alice/", false},
        {"subscribe", "/alice", false},              {"subscribe", "alice/x", false},
        {"subscribe", "/alicex/y", false},           {"unsubscribe", "/bob/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.topic);
        // Every answer goes only to the sender and echoes the request's uuid and topic; a refusal
        // is a fault inside the normal response, not a closed connection.
        RouterVerdict verdict = send(1, request(c.type, c.topic, "uuid-1"));
        ASSERT_EQ(verdict.frames.size(), 1u);
        EXPECT_EQ(verdict.frames[0].to, 1u);
        Message answer = decode(verdict.frames[0]);
        EXPECT_EQ(answer.getType(), c.type + "Response");
        EXPECT_EQ(answer.getUuid(), "uuid-1");
        EXPECT_EQ(answer.getTopic(), c.topic);
        EXPECT_EQ(answer.getFaults().empty(), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(answer.getFaults()[0].getFaultCode(), PubSubRouter::kFaultTopicNotPermitted);
        }
    }
    // A refused subscribe left no trace in the subscriber table.
    EXPECT_EQ(router.subscriberCount("/bob/pi/1/request"), 0u);
}

TEST_F(HubPubSubRouter, PublishGoesToOtherSubscribersAsTheSameBytes) {
    open(1, "alice-token");
    open(2, "alice-token");
    open(3, "alice-token");
    // Connections 3 and 4 never subscribe, so they must receive nothing from the publish.
    open(4, "bob-token");
    const std::string topic = "/alice/pi/1/response";
    for (ConnectionId id : {1, 2}) {
        send(id, request("subscribe", topic, "s"));
    }
    // Subscriptions form a set per topic, so the duplicate from connection 2 does not add a second
    // delivery.
    send(2, request("subscribe", topic, "again"));  // a set: still one delivery
    EXPECT_EQ(router.subscriberCount(topic), 2u);

    // Chunk 2 of 3 in the literal Base64 form.
    const SharedText frame = text(request("publish", topic, "pub-uuid", "QUJD", 3, 2, true));
    // The forwarded frames come first and the sender's acknowledgement last; the publisher itself
    // is not sent its own frame even though it subscribed.
    RouterVerdict verdict = router.onFrame(1, frame);
    ASSERT_EQ(verdict.frames.size(), 2u);
    EXPECT_EQ(verdict.frames[0].to, 2u);
    EXPECT_EQ(verdict.frames[0].text.get(), frame.get());
    EXPECT_EQ(verdict.frames[1].to, 1u);
    Message ack = decode(verdict.frames[1]);
    EXPECT_EQ(ack.getType(), "publishResponse");
    EXPECT_EQ(ack.getUuid(), "pub-uuid");
    // The acknowledgement keeps the chunk count 3 and chunk number 2 from the published frame.
    EXPECT_EQ(ack.getTotalChunkCount(), 3u);
    EXPECT_EQ(ack.getChunkNumber(), 2u);
    EXPECT_TRUE(ack.getFaults().empty());

    // After an unsubscribe and a disconnect nobody is left to receive it.
    send(2, request("unsubscribe", topic, "u"));
    // Connection 2's unsubscribe and connection 1's disconnect both remove entries, leaving zero.
    router.disconnect(1);
    EXPECT_EQ(router.subscriberCount(topic), 0u);
    // Connection 3 never subscribed and may still publish; the only frame is its own
    // acknowledgement.
    verdict = router.onFrame(3, frame);
    ASSERT_EQ(verdict.frames.size(), 1u);
    EXPECT_EQ(verdict.frames[0].to, 3u);
}

TEST_F(HubPubSubRouter, BadPublishesAreAcknowledgedWithFaultsAndNotRouted) {
    open(1, "alice-token");
    open(2, "alice-token");
    send(2, request("subscribe", "/alice/t", "s"));
    const std::string sentinel = MessageToFromJson::kDelimiterSentinel;
    // Builds the publish frame by hand, joining the message fields with the library's delimiter
    // sentinel, so chunk fields can be malformed in ways the encoder would never produce.
    auto literal = [&](const std::string& message) {
        return "{\"publish\":{\"message\":\"" + message + "\",\"topic\":\"/alice/t\",\"uuid\":\"p\"}}";
    };
    // In order: a count that is not a number; number 5 above count 2; number 0; count 99999999999,
    // which exceeds 4294967295; and a topic outside alice's own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"chunk fields not numbers", literal("x" + sentinel + "three" + sentinel + "1" + sentinel + "p")},
        {"chunk number above the count", literal("x" + sentinel + "2" + sentinel + "5" + sentinel + "p")},
        {"chunk number zero", literal("x" + sentinel + "2" + sentinel + "0" + sentinel + "p")},
        {"count beyond 32 bits", literal("x" + sentinel + "99999999999" + sentinel + "1" + sentinel + "p")},
        {"topic of another user", request("publish", "/bob/t", "p", "hi")},
    };
    for (const auto& [name, frame] : cases) {
        SCOPED_TRACE(name);
        RouterVerdict verdict = send(1, frame);
        // Connection 2 subscribes to /alice/t, so the lone frame shows the bad publish was
        // acknowledged to the sender but not forwarded.
        ASSERT_EQ(verdict.frames.size(), 1u);
        EXPECT_EQ(verdict.frames[0].to, 1u);
        Message ack = decode(verdict.frames[0]);
        EXPECT_EQ(ack.getType(), "publishResponse");
        EXPECT_EQ(ack.getUuid(), "p");
        EXPECT_FALSE(ack.getFaults().empty());
        EXPECT_FALSE(verdict.closeSender);
    }
}

// After the handshake, malformed frames are refused without closing the connection, while before
// it they close the connection.
TEST_F(HubPubSubRouter, OddFramesAfterTheHandshakeAreRefusedWithoutClosing) {
    open(1, "alice-token");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not JSON", "{{{"},
        {"unknown kind", "{\"publishResponse\":{\"topic\":\"/alice/t\",\"uuid\":\"u\"}}"},
        {"body not an object", "{\"subscribe\":\"/alice/t\"}"},
        {"topic missing", "{\"subscribe\":{\"uuid\":\"u\"}}"},
        {"topic a number", "{\"publish\":{\"topic\":5,\"uuid\":\"u\",\"message\":\"\"}}"},
    };
    for (const auto& [name, frame] : cases) {
        SCOPED_TRACE(name);
        // Each malformed frame yields no frames and a refusal reason, and the connection stays
        // open.
        RouterVerdict verdict = send(1, frame);
        EXPECT_TRUE(verdict.frames.empty());
        EXPECT_FALSE(verdict.refusal.empty());
        EXPECT_FALSE(verdict.closeSender);
    }
    // Keep-alives are taken silently, and the connection still serves requests.
    RouterVerdict keepAlive = send(1, MessageToFromJson::keepAliveMessage(vex::pubsub::VexToken(
                                          "alice", "alice-token", std::chrono::system_clock::now())));
    EXPECT_TRUE(keepAlive.frames.empty());
    EXPECT_TRUE(keepAlive.refusal.empty());
    EXPECT_EQ(send(1, request("subscribe", "/alice/t", "u")).frames.size(), 1u);
    // A connection belongs to one user for good.
    EXPECT_TRUE(send(1, handshake("bob-token")).closeSender);
}

}  // namespace
}  // namespace zkhub
