// The JSON text of every frame on the publish/subscribe WebSocket, both ways, and the credentials
// objects of the login request. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include <Poco/JSON/Object.h>

#include "vex/pubsub/Message.h"
#include "vex/pubsub/UserCredentials.h"
#include "vex/pubsub/UserPasswordCredentials.h"
#include "vex/pubsub/VexToken.h"
#include "vex/pubsub/ZkaTokenCredentials.h"

namespace vex {
namespace pubsub {

class MessageToFromJson {
public:
    static const std::string kMessageVersion;     // "1.0.0"
    static const std::string kDelimiterSentinel;  // separates the chunk fields inside "message"

    // Payload, totalChunkCount, chunkNumber, uuid.
    using ChunkFields = std::tuple<std::string, std::uint32_t, std::uint32_t, std::string>;

    // The outbound frame. A Base64 message is assembled literally (its text needs no escaping);
    // any other goes through the JSON library, keys in ascending order.
    static std::string JSONStringFromMessage(const Message& message);

    // Text that is not JSON, or JSON it does not recognise, gives an "undefined" message. Throws
    // for a fault entry that is not an object or lacks a member, and for chunk fields that are
    // not decimal numbers of 32 bits: the caller replaces such a frame.
    static Message MessageFromJsonString(const std::string& text);

    // Splits the "message" text at kDelimiterSentinel; anything but four pieces is one whole
    // payload of one chunk.
    static ChunkFields parsePayload(const std::string& message);

    static Poco::JSON::Object::Ptr toJson(const UserCredentials& credentials);
    static Poco::JSON::Object::Ptr toJsonUserPasswordCredentials(
        const UserPasswordCredentials& credentials);
    static Poco::JSON::Object::Ptr toJsonZkaCredentials(const ZkaTokenCredentials& credentials);

    // The first frame of every connection: it carries the token, so authentication needs no
    // HTTP headers.
    static std::string openConnectionMessage(const VexToken& token);
    // Sent when the connection was idle for the ping interval.
    static std::string keepAliveMessage(const VexToken& token);
};

}  // namespace pubsub
}  // namespace vex
