// The publish/subscribe message value.
#include "vex/pubsub/Message.h"

#include <utility>

namespace vex {
namespace pubsub {

// Delegates to the full constructor: a publish with empty topic, payload and uuid, no faults,
// chunk 1 of 1, and not base64.
Message::Message() : Message("publish", "", "", "", {}, 1, 1, false) {}

Message::Message(std::string type, std::string topic, std::string payload, std::string uuid,
                 std::vector<FaultObject> faults, std::uint32_t totalChunkCount,
                 std::uint32_t chunkNumber, bool base64)
    : _type(std::move(type)),
      _topic(std::move(topic)),
      _payload(std::move(payload)),
      _uuid(std::move(uuid)),
      _faults(std::move(faults)),
      _totalChunkCount(totalChunkCount),
      _chunkNumber(chunkNumber),
      _base64(base64) {}

Message::~Message() = default;

void Message::addFault(FaultObject&& fault) {
    // Faults pile up in the order they are added, and an equal fault added twice is kept twice.
    _faults.push_back(std::move(fault));
}

bool Message::operator==(const Message& other) const {
    // Every field takes part, including the faults list in order. Two messages holding the same
    // faults in a different order therefore compare unequal.
    return _type == other._type && _topic == other._topic && _payload == other._payload &&
           _uuid == other._uuid && _faults == other._faults &&
           _totalChunkCount == other._totalChunkCount && _chunkNumber == other._chunkNumber &&
           _base64 == other._base64;
}

std::string Message::toString() const {
    // Payload and faults are left out of the text, and the base64 flag prints as 1 or 0.
    return "vex::pubsub::Message(" + _type + "," + _topic + "," + _uuid + "," +
           std::to_string(_totalChunkCount) + "," + std::to_string(_chunkNumber) + "," +
           (_base64 ? "1" : "0") + ")";
}

}  // namespace pubsub
}  // namespace vex
