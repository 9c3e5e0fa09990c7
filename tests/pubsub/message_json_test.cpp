// Frames of the publish/subscribe WebSocket: outbound text byte for byte, inbound decoding.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "vex/pubsub/MessageToFromJson.h"

namespace vex {
namespace pubsub {
namespace {

// The separator that chunked base64 frames place between payload, chunk total, chunk number and
// uuid. Cases build frames from it rather than spelling it out.
const std::string S = MessageToFromJson::kDelimiterSentinel;

// A publish on a fixed topic with uuid "U" and no faults. Only payload, chunk fields and the
// base64 flag vary.
Message chunk(std::string payload, std::uint32_t total, std::uint32_t number, bool base64 = false) {
    return Message("publish", "/u/pi/s/request", std::move(payload), "U", {}, total, number,
                   base64);
}

// A default Message equals a publish with empty text, chunk 1 of 1, not base64. toString prints
// type, topic, uuid, chunk total, chunk number and the base64 flag as 1, but leaves out the
// payload. Equality compares faults in order and includes the base64 flag. Faults added one by one
// with addFault equal the same list given at construction.
TEST(MessageModel, DefaultsToStringAndEquality) {
    Message defaults;
    EXPECT_EQ(defaults, Message("publish", "", "", "", {}, 1, 1, false));
    EXPECT_EQ(Message("subscribe", "t", "secret", "u1", {}, 3, 2, true).toString(),
              "vex::pubsub::Message(subscribe,t,u1,3,2,1)");

    Message a("publish", "t", "p", "u", {{"A", "a"}, {"B", "b"}}, 1, 1, false);
    Message swapped("publish", "t", "p", "u", {{"B", "b"}, {"A", "a"}}, 1, 1, false);
    Message base64("publish", "t", "p", "u", {{"A", "a"}, {"B", "b"}}, 1, 1, true);
    EXPECT_NE(a, swapped);
    EXPECT_NE(a, base64);
    Message built("publish", "t", "p", "u", {}, 1, 1, false);
    built.addFault(FaultObject("A", "a"));
    built.addFault(FaultObject("B", "b"));
    EXPECT_EQ(a, built);
}

TEST(MessageToJson, PlainFrameHasSortedKeysAndJsonEscaping) {
    EXPECT_EQ(
        MessageToFromJson::JSONStringFromMessage(
            Message("subscribe", "/u/pi/s/request", "", "id-1", {}, 1, 1, false)),
        R"({"subscribe":{"message":"","topic":"/u/pi/s/request","uuid":"id-1","version":"1.0.0"}})");
    EXPECT_EQ(
        MessageToFromJson::JSONStringFromMessage(
            Message("publish", "t", "say \"hi\"\\\n\x01", "u", {}, 1, 1, false)),
        R"({"publish":{"message":"say \"hi\"\\\n\u0001","topic":"t","uuid":"u","version":"1.0.0"}})");
}

// The topic's quote passes through unchanged, and members are separated by ": " with a space.
TEST(MessageToJson, Base64FrameIsLiteral) {
    // Nothing is escaped, members come in the order topic, version, uuid, message.
    EXPECT_EQ(MessageToFromJson::JSONStringFromMessage(
                  Message("publish", "t\"x", "QUJD", "u", {}, 1, 1, true)),
              R"({"publish":{"topic": "t"x","version": "1.0.0","uuid": "u","message": "QUJD"}})");
}

// For a base64 chunk with a total above 1, the message text becomes payload, total, number and
// uuid joined by the separator. Here that is "ab", 3, 2, "U".
TEST(MessageToJson, ChunkFieldsTravelInsideMessageText) {
    EXPECT_EQ(
        MessageToFromJson::JSONStringFromMessage(chunk("ab", 3, 2, true)),
        R"({"publish":{"topic": "/u/pi/s/request","version": "1.0.0","uuid": "U","message": "ab)" +
            S + "3" + S + "2" + S + R"(U"}})");
    // One chunk: the payload goes out unchanged even when it holds the separator.
    EXPECT_EQ(
        MessageToFromJson::JSONStringFromMessage(chunk("a" + S + "b", 1, 1, true)),
        R"({"publish":{"topic": "/u/pi/s/request","version": "1.0.0","uuid": "U","message": "a)" +
            S + R"(b"}})");
}

// The base64 flag does not travel in the frame, so either encoding decodes to the same non-base64
// message. The chunk fields are recovered from the message text.
TEST(MessageToJson, ChunkRoundTripsThroughDecoder) {
    for (bool base64 : {false, true}) {
        Message decoded = MessageToFromJson::MessageFromJsonString(
            MessageToFromJson::JSONStringFromMessage(chunk("ab", 3, 2, base64)));
        EXPECT_EQ(decoded, chunk("ab", 3, 2, false)) << "base64=" << base64;
    }
}

struct InboundCase {
    const char* name;
    std::string frame;
    Message expected;
};

// The wrapper key picks the type. An unwrapped object becomes a publish and its faults are
// ignored. A publish wins when a response wrapper is also present, and a non-string topic becomes
// its JSON text. Text that cannot be decoded, including 100000 nested brackets, yields an
// "undefined" message rather than an exception.
TEST(MessageFromJson, DecodesEveryKindOfFrame) {
    const std::vector<InboundCase> cases = {
        {"publish wrapper", R"({"publish":{"topic":"t","message":"x","uuid":"u"}})",
         Message("publish", "t", "x", "u", {}, 1, 1, false)},
        {"publish without message", R"({"publish":{"topic":"t"}})",
         Message("publish", "t", "", "", {}, 1, 1, false)},
        {"unwrapped publish", R"({"topic":"t","message":"x"})",
         Message("publish", "t", "x", "", {}, 1, 1, false)},
        {"unwrapped publish ignores faults",
         R"({"topic":"t","messageFaults":[{"faultCode":"F","message":"m"}]})",
         Message("publish", "t", "", "", {}, 1, 1, false)},
        {"publish response with faults",
         R"({"publishResponse":{"topic":"t","uuid":"u","messageFaults":[{"faultCode":"F1","message":"one"},{"faultCode":"F2","message":"two"}]}})",
         Message("publishResponse", "t", "", "u", {{"F1", "one"}, {"F2", "two"}}, 1, 1, false)},
        {"subscribe response", R"({"subscribeResponse":{"topic":"t","uuid":"u"}})",
         Message("subscribeResponse", "t", "", "u", {}, 1, 1, false)},
        {"unsubscribe response", R"({"unsubscribeResponse":{"uuid":"u"}})",
         Message("unsubscribeResponse", "", "", "u", {}, 1, 1, false)},
        {"publish wins over responses",
         R"({"subscribeResponse":{"topic":"s"},"publish":{"topic":"p"}})",
         Message("publish", "p", "", "", {}, 1, 1, false)},
        {"open connection response",
         R"({"openConnectionResponse":{"messageFaults":[{"faultCode":"F","message":"m"}]}})",
         Message("openConnectionResponse", "", "", "", {{"F", "m"}}, 1, 1, false)},
        {"non-string topic is its JSON text", R"({"publish":{"topic":12}})",
         Message("publish", "12", "", "", {}, 1, 1, false)},
        {"chunk fields",
         R"({"publish":{"topic":"t","message":"ab)" + S + "3" + S + "2" + S + R"(V"}})",
         Message("publish", "t", "ab", "V", {}, 3, 2, false)},
        {"uuid member wins over chunk uuid",
         R"({"publish":{"topic":"t","uuid":"W","message":"ab)" + S + "3" + S + "2" + S + R"(V"}})",
         Message("publish", "t", "ab", "W", {}, 3, 2, false)},
        {"one separator is payload", R"({"publish":{"message":"a)" + S + R"(b"}})",
         Message("publish", "", "a" + S + "b", "", {}, 1, 1, false)},
        {"empty uuid leaves three pieces",
         R"({"publish":{"message":"ab)" + S + "3" + S + "2" + S + R"("}})",
         Message("publish", "", "ab" + S + "3" + S + "2" + S, "", {}, 1, 1, false)},
        {"empty payload still four pieces",
         R"({"publish":{"message":")" + S + "2" + S + "1" + S + R"(V"}})",
         Message("publish", "", "", "V", {}, 2, 1, false)},
        {"unknown key", R"({"foo":1})", Message("undefined", "", "", "", {}, 1, 1, false)},
        {"not json", "not json", Message("undefined", "", "", "", {}, 1, 1, false)},
        {"empty text", "", Message("undefined", "", "", "", {}, 1, 1, false)},
        {"array root", "[1,2]", Message("undefined", "", "", "", {}, 1, 1, false)},
        {"body not an object", R"({"publish":5})",
         Message("undefined", "", "", "", {}, 1, 1, false)},
        {"truncated", R"({"publish":{"topic":"t")",
         Message("undefined", "", "", "", {}, 1, 1, false)},
        {"deeply nested", std::string(100000, '['),
         Message("undefined", "", "", "", {}, 1, 1, false)},
    };
    for (const InboundCase& c : cases) {
        EXPECT_EQ(MessageToFromJson::MessageFromJsonString(c.frame), c.expected) << c.name;
    }
}

// Unlike unreadable text, these frames throw. They are fault entries that are not objects or lack
// faultCode or message, and chunk counts that are not plain unsigned decimals. 4294967296 is one
// past the largest 32-bit unsigned value, so it is refused as well.
TEST(MessageFromJson, RefusesMalformedFaultsAndChunkFields) {
    const std::vector<std::string> refused = {
        R"({"publishResponse":{"messageFaults":[null]}})",
        R"({"publishResponse":{"messageFaults":[7]}})",
        R"({"publishResponse":{"messageFaults":[{"message":"m"}]}})",
        R"({"publishResponse":{"messageFaults":[{"faultCode":"F"}]}})",
        R"({"publish":{"message":"a)" + S + "x" + S + "1" + S + R"(u"}})",
        R"({"publish":{"message":"a)" + S + "2" + S + "-1" + S + R"(u"}})",
        R"({"publish":{"message":"a)" + S + "2" + S + "1x" + S + R"(u"}})",
        R"({"publish":{"message":"a)" + S + "4294967296" + S + "1" + S + R"(u"}})",
    };
    for (const std::string& frame : refused) {
        EXPECT_THROW(MessageToFromJson::MessageFromJsonString(frame), std::exception) << frame;
    }
}

// Credentials become single-key objects. The user-password form sorts its keys and escapes the
// password. The token form carries only the token, not the user. The connection frames are fixed
// text built from the token's string and user.
TEST(MessageToFromJson, CredentialsObjectsAndConnectionFrames) {
    auto text = [](const Poco::JSON::Object::Ptr& object) {
        std::ostringstream out;
        object->stringify(out);
        return out.str();
    };
    EXPECT_EQ(text(MessageToFromJson::toJson(UserPasswordCredentials("ann", "p\"w"))),
              R"({"userPassword":{"password":"p\"w","user":"ann"}})");
    EXPECT_EQ(text(MessageToFromJson::toJson(ZkaTokenCredentials("ann", "tok"))),
              R"({"zkaToken":{"token":"tok"}})");

    // A UserCredentials kind that the encoder does not know, used to reach the invalid_argument
    // path.
    struct OtherCredentials : UserCredentials {
        std::string getUser() const override { return "x"; }
        std::string toString() const override { return "x"; }
    };
    try {
        MessageToFromJson::toJson(OtherCredentials());
        FAIL() << "unknown credentials accepted";
    } catch (const std::invalid_argument& e) {
        // rfind at position 0 checks only the prefix; the type description that follows is not
        // pinned.
        EXPECT_EQ(std::string(e.what()).rfind("Unknown UserCredentials type: ", 0), 0u);
    }

    VexToken token("ann", "T0K", VexToken::Expiry{});
    EXPECT_EQ(
        MessageToFromJson::openConnectionMessage(token),
        R"({"version": "1","token": "T0K","openConnection":{"vexid":{"ownerName":"ann","agentName":"123","serviceName":"pubsubclient","instanceName":"1"},"messageFormat":{"protocol":"pubsub","version":"1.0.3"}}})");
    EXPECT_EQ(MessageToFromJson::keepAliveMessage(token), R"({"data":"ping from ann"})");
}

}  // namespace
}  // namespace pubsub
}  // namespace vex
