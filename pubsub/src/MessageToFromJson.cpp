// Frames of the publish/subscribe WebSocket, to and from JSON text.
#include "vex/pubsub/MessageToFromJson.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>

#include "foundation/log/Logger.h"

namespace vex {
namespace pubsub {
namespace {

const foundation::log::Channel kLog("vex::pubsub::MessageToFromJson");

// Keys are checked in this order, and the first one present decides the frame's type. A frame
// holding both "publish" and "publishResponse" is read as a publish.
const char* const kInboundBodyKeys[] = {"publish", "publishResponse", "subscribeResponse",
                                        "unsubscribeResponse"};

// Returned for text that is not valid JSON or is not a recognised frame, so the caller gets a
// value to test rather than a parse exception.
Message undefinedMessage() {
    return Message("undefined", "", "", "", {}, 1, 1, false);
}

// A JSON null reads as empty text; other non-string values as their JSON text.
std::string textOf(const Poco::Dynamic::Var& value) {
    // isEmpty is true for a JSON null, which would otherwise fail to convert.
    if (value.isEmpty()) {
        return "";
    }
    return value.convert<std::string>();
}

std::string memberText(const Poco::JSON::Object& object, const std::string& key) {
    return object.has(key) ? textOf(object.get(key)) : "";
}

// Strict: digits only, and it must fit 32 bits. "12abc", "-1" and "" are refused.
std::uint32_t chunkField(const std::string& text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts no leading spaces or plus sign. It reports result_out_of_range past 32
    // bits, so "4294967296" is refused too.
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // The check stop != end catches trailing text after the digits.
    if (text.empty() || error != std::errc() || stop != end) {
        throw std::invalid_argument("Chunk field is not a 32-bit decimal number: " +
                                    text.substr(0, 20));
    }
    return value;
}

std::vector<FaultObject> faultsOf(const Poco::JSON::Object& body) {
    std::vector<FaultObject> faults;
    // getArray gives a null pointer when the member is missing or is not an array; the message
    // then simply has no faults.
    Poco::JSON::Array::Ptr array = body.getArray("messageFaults");
    if (array.isNull()) {
        return faults;
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
        Poco::JSON::Object::Ptr fault = array->getObject(i);
        if (fault.isNull()) {
            // A single entry that is not an object makes the whole frame fail.
            // MessageFromJsonString does not catch this exception.
            throw Poco::NullPointerException("messageFaults entry is not an object");
        }
        // A missing member is an empty value, which refuses conversion like the JSON library does.
        faults.emplace_back(fault->get("faultCode").convert<std::string>(),
                            fault->get("message").convert<std::string>());
    }
    return faults;
}

// Reads topic, message and uuid of a body or of an unwrapped publish.
Message messageFromBody(const std::string& type, const Poco::JSON::Object& body) {
    std::string topic = memberText(body, "topic");
    std::string payload;
    std::uint32_t total = 1;
    std::uint32_t number = 1;
    std::string uuid;
    if (body.has("message")) {
        // If the message text carries chunk fields, the payload, counts and uuid come from them.
        // Otherwise the whole text is the payload of chunk 1 of 1.
        std::tie(payload, total, number, uuid) =
            MessageToFromJson::parsePayload(textOf(body.get("message")));
    }
    if (body.has("uuid")) {
        // A uuid member of the body overrides any uuid read from the chunk fields.
        uuid = textOf(body.get("uuid"));
    }
    return Message(type, std::move(topic), std::move(payload), std::move(uuid), {}, total, number,
                   false);
}

}  // namespace

// Sent in every outbound body as the "version" member.
const std::string MessageToFromJson::kMessageVersion = "1.0.0";
// Separates payload, total count, chunk number and uuid inside a chunked message text;
// parsePayload splits on this same text.
const std::string MessageToFromJson::kDelimiterSentinel =
    "<<<<<7f90f296-f993-4a4d-bfb4-760f911927c6>>>>>";

std::string MessageToFromJson::JSONStringFromMessage(const Message& message) {
    ZK_LOG_DEBUG(kLog, "Constructing message for: " << message.toString());

    // A single-chunk payload is used where it lies: frames carry megabytes, and every copy counts.
    std::string chunked;
    const std::string* payloadText = &message.getPayload();
    // For chunk 2 of 3 with payload "p" and uuid "u", the text becomes p, sentinel, "3", sentinel,
    // "2", sentinel, "u". A total of 0 or 1 sends the payload alone.
    if (message.getTotalChunkCount() >= 2) {
        chunked.reserve(message.getPayload().size() + 3 * kDelimiterSentinel.size() + 64);
        chunked.append(message.getPayload())
            .append(kDelimiterSentinel)
            .append(std::to_string(message.getTotalChunkCount()))
            .append(kDelimiterSentinel)
            .append(std::to_string(message.getChunkNumber()))
            .append(kDelimiterSentinel)
            .append(message.getUuid());
        payloadText = &chunked;
    }
    // Refers either to the message's own payload or to the chunked copy, which lives until the
    // function returns.
    const std::string& text = *payloadText;

    // The base64 frame is built by hand, with members in the order topic, version, uuid, message.
    // The text is appended as it is, without being copied into a Poco JSON object.
    if (message.isBase64()) {
        std::string frame;
        frame.reserve(text.size() + message.getType().size() + message.getTopic().size() +
                      message.getUuid().size() + 64);
        frame.append("{\"")
            .append(message.getType())
            .append("\":{\"topic\": \"")
            .append(message.getTopic())
            .append("\",\"version\": \"")
            .append(kMessageVersion)
            .append("\",\"uuid\": \"")
            .append(message.getUuid())
            .append("\",\"message\": \"")
            .append(text)
            .append("\"}}");
        return frame;
    }

    // The message type becomes the only top-level key, wrapping this body.
    Poco::JSON::Object::Ptr body = new Poco::JSON::Object;
    body->set("message", text);
    body->set("topic", message.getTopic());
    body->set("uuid", message.getUuid());
    body->set("version", kMessageVersion);
    Poco::JSON::Object root;
    root.set(message.getType(), body);
    std::ostringstream out;
    root.stringify(out);
    return out.str();
}

// Text that cannot be parsed does not throw here: it is logged in full and read as an undefined
// message.
Message MessageToFromJson::MessageFromJsonString(const std::string& text) {
    Poco::Dynamic::Var parsed;
    try {
        Poco::JSON::Parser parser;
        parsed = parser.parse(text);
    } catch (...) {
        ZK_LOG_ERROR(
            kLog,
            "MessageFromJsonString Caught an exception while trying to Parse input = " << text);
        return undefinedMessage();
    }

    Poco::JSON::Object::Ptr root;
    // A top-level array or scalar leaves root null, so the frame ends up as undefined.
    if (parsed.type() == typeid(Poco::JSON::Object::Ptr)) {
        root = parsed.extract<Poco::JSON::Object::Ptr>();
    }
    if (!root.isNull()) {
        for (const char* key : kInboundBodyKeys) {
            if (!root->has(key)) {
                continue;
            }
            Poco::JSON::Object::Ptr body = root->getObject(key);
            // The break leaves only the key loop; the openConnectionResponse and bare-topic checks
            // below still run on the same root.
            if (body.isNull()) {
                break;  // a known key whose value is not an object: not a frame we understand
            }
            Message message = messageFromBody(key, *body);
            // Faults come from the body's messageFaults array and are appended in array order.
            for (FaultObject& fault : faultsOf(*body)) {
                message.addFault(std::move(fault));
            }
            return message;
        }
        if (root->has("openConnectionResponse")) {
            // This response carries no topic or payload. Only its faults are kept, and only when
            // its value is an object.
            Message message("openConnectionResponse", "", "", "", {}, 1, 1, false);
            Poco::JSON::Object::Ptr body = root->getObject("openConnectionResponse");
            if (!body.isNull()) {
                for (FaultObject& fault : faultsOf(*body)) {
                    message.addFault(std::move(fault));
                }
            }
            ZK_LOG_DEBUG(kLog, "MessageFromJsonString returning openConnectionResponse = "
                                   << message.toString());
            return message;
        }
        if (root->has("topic")) {
            // A frame with no wrapping key but with a topic is read as a publish taken from the
            // root itself. Faults are not read on this path.
            return messageFromBody("publish", *root);
        }
    }
    ZK_LOG_DEBUG(kLog,
                 "MessageFromJsonString returning an undefined message type because it doesn't "
                 "recognize message = "
                     << text);
    return undefinedMessage();
}

// With S as the sentinel, "p S 3 S 2 S u" splits into four pieces: payload "p", chunk 2 of 3, uuid
// "u". "a S" gives one piece and "a S 3 S 1 S" gives three, so both come back whole as chunk 1 of
// 1. An empty message gives no pieces and the same result.
MessageToFromJson::ChunkFields MessageToFromJson::parsePayload(const std::string& message) {
    // Pieces as the wire defines them: an empty remainder after the last separator is not one.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t found = message.find(kDelimiterSentinel, start);
        if (found == std::string::npos) {
            pieces.push_back(message.substr(start));
            break;
        }
        pieces.push_back(message.substr(start, found - start));
        start = found + kDelimiterSentinel.size();
        // Splitting stops once a fifth piece is in, since the count alone already rules out chunk
        // fields.
        if (pieces.size() > 4) {
            break;  // already too many to be chunk fields
        }
    }
    if (pieces.size() != 4) {
        return ChunkFields(message, 1, 1, "");
    }
    // Four pieces whose count or number is not plain digits throw here, instead of falling back to
    // an unchunked payload.
    return ChunkFields(std::move(pieces[0]), chunkField(pieces[1]), chunkField(pieces[2]),
                       std::move(pieces[3]));
}

// The user-password type is tried first, then the token type. Any other subclass throws, with its
// implementation-defined type name in the message.
Poco::JSON::Object::Ptr MessageToFromJson::toJson(const UserCredentials& credentials) {
    if (auto* userPassword = dynamic_cast<const UserPasswordCredentials*>(&credentials)) {
        return toJsonUserPasswordCredentials(*userPassword);
    }
    if (auto* zka = dynamic_cast<const ZkaTokenCredentials*>(&credentials)) {
        return toJsonZkaCredentials(*zka);
    }
    throw std::invalid_argument(std::string("Unknown UserCredentials type: ") +
                                typeid(credentials).name());
}

// Produces {"userPassword":{"password":..., "user":...}}.
Poco::JSON::Object::Ptr MessageToFromJson::toJsonUserPasswordCredentials(
    const UserPasswordCredentials& credentials) {
    Poco::JSON::Object::Ptr inner = new Poco::JSON::Object;
    inner->set("password", credentials.getPassword());
    inner->set("user", credentials.getUser());
    Poco::JSON::Object::Ptr outer = new Poco::JSON::Object;
    outer->set("userPassword", inner);
    return outer;
}

// Produces {"zkaToken":{"token":...}}.
Poco::JSON::Object::Ptr MessageToFromJson::toJsonZkaCredentials(
    const ZkaTokenCredentials& credentials) {
    Poco::JSON::Object::Ptr inner = new Poco::JSON::Object;
    inner->set("token", credentials.getZkaToken());
    Poco::JSON::Object::Ptr outer = new Poco::JSON::Object;
    outer->set("zkaToken", inner);
    return outer;
}

std::string MessageToFromJson::openConnectionMessage(const VexToken& token) {
    // Only the token and the user name vary. The agent, service and instance names and the
    // protocol version are fixed text.
    return "{\"version\": \"1\",\"token\": \"" + token.getVexToken() +
           "\",\"openConnection\":{\"vexid\":{\"ownerName\":\"" + token.getUser() +
           "\",\"agentName\":\"123\",\"serviceName\":\"pubsubclient\",\"instanceName\":\"1\"},"
           "\"messageFormat\":{\"protocol\":\"pubsub\",\"version\":\"1.0.3\"}}}";
}

std::string MessageToFromJson::keepAliveMessage(const VexToken& token) {
    // The ping names the token's user; the token text itself is not sent.
    return "{\"data\":\"ping from " + token.getUser() + "\"}";
}

}  // namespace pubsub
}  // namespace vex
