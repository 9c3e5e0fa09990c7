// Reading and writing the publish/subscribe frames with Boost.JSON, which parses a frame of
// megabytes an order of magnitude faster than Poco's parser (see bench/hub).
#include "PubSubFrames.h"

#include <stdexcept>

#include <boost/json.hpp>

#include "vex/pubsub/MessageToFromJson.h"

namespace zkhub {

namespace json = boost::json;

namespace {

// A member that must be present and hold text (numbers are not quietly turned into topics).
std::string requiredText(const json::object& body, const char* key) {
    // if_contains returns null for an absent key, so a missing member and a member of the wrong
    // type get different reasons; for example {"topic":5} passes this check and fails the next one
    // with "\"topic\" is not text".
    const json::value* value = body.if_contains(key);
    if (value == nullptr) {
        throw std::invalid_argument(std::string("the request has no \"") + key + "\"");
    }
    if (!value->is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not text");
    }
    const json::string& text = value->get_string();
    // The copy is built from data and size, so text holding embedded NUL characters is kept whole.
    return std::string(text.data(), text.size());
}

// An absent member and a member holding anything but an object (array, string, null) both give the
// same reason.
const json::object& requiredObject(const json::object& parent, const char* key) {
    const json::value* value = parent.if_contains(key);
    if (value == nullptr || !value->is_object()) {
        throw std::invalid_argument(std::string("\"") + key + "\" does not hold an object");
    }
    return value->get_object();
}

}  // namespace

InboundFrame parseInboundFrame(const std::string& text) {
    json::error_code ec;
    // The non-throwing overload reports bad JSON in ec, which is turned into std::invalid_argument
    // so callers catch one exception type for every unreadable frame.
    json::value parsed = json::parse(text, ec);
    if (ec) {
        throw std::invalid_argument("the frame is not JSON: " + ec.message());
    }
    if (!parsed.is_object()) {
        throw std::invalid_argument("the frame is not a JSON object");
    }
    const json::object& root = parsed.get_object();

    InboundFrame frame;
    // The handshake is tested first, so a frame that has both "openConnection" and "publish"
    // counts as a handshake. The token is read from the root, not from inside openConnection;
    // requiredObject only checks that the member is an object, and its result is dropped.
    if (root.contains("openConnection")) {
        frame.kind = InboundFrame::Kind::Handshake;
        requiredObject(root, "openConnection");
        frame.token = requiredText(root, "token");
        return frame;
    }
    static const std::pair<const char*, InboundFrame::Kind> kRequests[] = {
        {"publish", InboundFrame::Kind::Publish},
        {"subscribe", InboundFrame::Kind::Subscribe},
        {"unsubscribe", InboundFrame::Kind::Unsubscribe},
    };
    // The table order decides which request wins when a frame names several: publish, then
    // subscribe, then unsubscribe. Only the first match is read.
    for (const auto& request : kRequests) {
        if (!root.contains(request.first)) {
            continue;
        }
        const json::object& body = requiredObject(root, request.first);
        frame.kind = request.second;
        frame.topic = requiredText(body, "topic");
        frame.uuid = requiredText(body, "uuid");
        if (frame.kind == InboundFrame::Kind::Publish) {
            frame.message = requiredText(body, "message");
        }
        return frame;
    }
    // Any object with a "data" member counts as a keep-alive, whatever that member holds. An
    // object with none of the known members is returned as Unknown instead of throwing.
    if (root.contains("data")) {
        frame.kind = InboundFrame::Kind::KeepAlive;
    }
    return frame;
}

std::string handshakeAnswer() {
    json::object body;
    body["messageFaults"] = json::array();
    json::object root;
    root["openConnectionResponse"] = std::move(body);
    return json::serialize(root);
}

std::string responseFrame(const std::string& type, const std::string& topic, const std::string& uuid,
                          std::uint32_t totalChunkCount, std::uint32_t chunkNumber,
                          const std::vector<Fault>& faults) {
    using vex::pubsub::MessageToFromJson;
    std::string message;
    // For a count of 0 or 1 the message stays empty. For example, count 3, number 2 and uuid "u"
    // give sentinel + "3" + sentinel + "2" + sentinel + "u".
    if (totalChunkCount > 1) {
        const std::string& separator = MessageToFromJson::kDelimiterSentinel;
        message = separator + std::to_string(totalChunkCount) + separator +
                  std::to_string(chunkNumber) + separator + uuid;
    }
    json::array faultArray;
    for (const Fault& fault : faults) {
        faultArray.push_back(json::object{{"faultCode", fault.code}, {"message", fault.message}});
    }
    json::object body{{"message", message},
                      {"messageFaults", std::move(faultArray)},
                      {"topic", topic},
                      {"uuid", uuid},
                      {"version", MessageToFromJson::kMessageVersion}};
    json::object root;
    // A type of "subscribe" becomes the key "subscribeResponse".
    root[type + "Response"] = std::move(body);
    return json::serialize(root);
}

}  // namespace zkhub
