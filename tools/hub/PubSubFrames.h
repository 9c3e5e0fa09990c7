// The frames of the hub's publish/subscribe service: what a board or host sends (read here without
// trusting any of it) and the answers the client library's decoder expects.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zkhub {

struct InboundFrame {
    enum class Kind {
        Handshake,    // {"version":..,"token":..,"openConnection":{..}}
        KeepAlive,    // {"data":"ping from <user>"}
        Subscribe,    // {"subscribe":{"topic":..,"uuid":..,..}}
        Unsubscribe,  // {"unsubscribe":{..}}
        Publish,      // {"publish":{"topic":..,"uuid":..,"message":..}}, either text form
        Unknown,      // JSON the service has no use for
    };

    Kind kind = Kind::Unknown;
    std::string token;  // Handshake
    std::string topic;
    std::string uuid;
    std::string message;  // Publish: the whole "message" text, chunk fields included
};

// Throws std::invalid_argument with a reason for text that is not a JSON object, or a request
// whose members are missing or not text.
InboundFrame parseInboundFrame(const std::string& text);

struct Fault {
    std::string code;
    std::string message;
};

// {"openConnectionResponse":{"messageFaults":[]}}
std::string handshakeAnswer();

// An acknowledgement of type `type` + "Response" for one request or publish chunk. Count and
// number travel inside "message" the way the client's decoder reads them (only when the count is
// above 1, as in the client's own frames); the uuid also as its own member.
std::string responseFrame(const std::string& type, const std::string& topic, const std::string& uuid,
                          std::uint32_t totalChunkCount, std::uint32_t chunkNumber,
                          const std::vector<Fault>& faults);

}  // namespace zkhub
