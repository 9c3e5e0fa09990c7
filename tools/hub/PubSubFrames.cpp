// Reading and writing the publish/subscribe frames with Poco's JSON parser and objects.
#include "PubSubFrames.h"

#include <sstream>
#include <stdexcept>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "vex/pubsub/MessageToFromJson.h"

namespace zkhub {

using Poco::JSON::Array;
using Poco::JSON::Object;

namespace {

// A member that must be present and hold text (numbers are not quietly turned into topics).
std::string requiredText(const Object& body, const std::string& key) {
    if (!body.has(key)) {
        throw std::invalid_argument("the request has no \"" + key + "\"");
    }
    const Poco::Dynamic::Var value = body.get(key);
    if (!value.isString()) {
        throw std::invalid_argument("\"" + key + "\" is not text");
    }
    return value.extract<std::string>();
}

Object::Ptr requiredObject(const Object& parent, const std::string& key) {
    Object::Ptr body = parent.getObject(key);
    if (!body) {
        throw std::invalid_argument("\"" + key + "\" does not hold an object");
    }
    return body;
}

std::string compact(const Object& object) {
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

}  // namespace

InboundFrame parseInboundFrame(const std::string& text) {
    Object::Ptr root;
    try {
        Poco::JSON::Parser parser;
        Poco::Dynamic::Var parsed = parser.parse(text);
        if (parsed.type() != typeid(Object::Ptr)) {
            throw std::invalid_argument("the frame is not a JSON object");
        }
        root = parsed.extract<Object::Ptr>();
    } catch (const Poco::Exception& e) {
        throw std::invalid_argument("the frame is not JSON: " + e.displayText());
    }

    InboundFrame frame;
    if (root->has("openConnection")) {
        frame.kind = InboundFrame::Kind::Handshake;
        requiredObject(*root, "openConnection");
        frame.token = requiredText(*root, "token");
        return frame;
    }
    static const std::pair<const char*, InboundFrame::Kind> kRequests[] = {
        {"publish", InboundFrame::Kind::Publish},
        {"subscribe", InboundFrame::Kind::Subscribe},
        {"unsubscribe", InboundFrame::Kind::Unsubscribe},
    };
    for (const auto& request : kRequests) {
        if (!root->has(request.first)) {
            continue;
        }
        Object::Ptr body = requiredObject(*root, request.first);
        frame.kind = request.second;
        frame.topic = requiredText(*body, "topic");
        frame.uuid = requiredText(*body, "uuid");
        if (frame.kind == InboundFrame::Kind::Publish) {
            frame.message = requiredText(*body, "message");
        }
        return frame;
    }
    if (root->has("data")) {
        frame.kind = InboundFrame::Kind::KeepAlive;
        return frame;
    }
    return frame;
}

std::string handshakeAnswer() {
    Object body;
    body.set("messageFaults", Array::Ptr(new Array));
    Object root;
    root.set("openConnectionResponse", body);
    return compact(root);
}

std::string responseFrame(const std::string& type, const std::string& topic, const std::string& uuid,
                          std::uint32_t totalChunkCount, std::uint32_t chunkNumber,
                          const std::vector<Fault>& faults) {
    using vex::pubsub::MessageToFromJson;
    std::string message;
    if (totalChunkCount > 1) {
        const std::string& separator = MessageToFromJson::kDelimiterSentinel;
        message = separator + std::to_string(totalChunkCount) + separator +
                  std::to_string(chunkNumber) + separator + uuid;
    }
    Array::Ptr faultArray = new Array;
    for (const Fault& fault : faults) {
        Object::Ptr entry = new Object;
        entry->set("faultCode", fault.code);
        entry->set("message", fault.message);
        faultArray->add(entry);
    }
    Object body;
    body.set("message", message);
    body.set("messageFaults", faultArray);
    body.set("topic", topic);
    body.set("uuid", uuid);
    body.set("version", MessageToFromJson::kMessageVersion);
    Object root;
    root.set(type + "Response", body);
    return compact(root);
}

}  // namespace zkhub
