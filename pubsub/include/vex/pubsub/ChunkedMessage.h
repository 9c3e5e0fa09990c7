// One inbound message being put back together from its chunks. Not synchronised: only the
// aggregator touches it, under its own mutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vex/pubsub/FaultObject.h"
#include "vex/pubsub/Message.h"

namespace vex {
namespace pubsub {

class ChunkedMessage {
public:
    // A peer cannot make us hold more slots than this; the publisher of this library never needs
    // more than a few (3 MiB pages).
    static constexpr std::uint32_t kMaxTotalChunkCount = 65536;

    // True when the message's chunk number has a slot: 1 <= number <= count <= the maximum.
    static bool hasValidChunkFields(const Message& chunk);

    // Takes count, type, topic, uuid and faults from the first chunk that arrived and adds it.
    // Throws std::invalid_argument for chunk fields without a slot.
    explicit ChunkedMessage(const Message& firstChunk);
    virtual ~ChunkedMessage();

    ChunkedMessage(const ChunkedMessage&) = default;
    ChunkedMessage(ChunkedMessage&&) = default;
    ChunkedMessage& operator=(const ChunkedMessage&) = default;
    ChunkedMessage& operator=(ChunkedMessage&&) = default;

    // Counts the chunk and stores its payload in its slot, replacing what was there. A chunk whose
    // number has no slot in this message is refused (false) and counts for nothing.
    bool add(const Message& chunk);

    // Counts arrivals, not distinct numbers: a repeated chunk counts twice.
    bool isComplete() const { return _receivedCount == _totalChunkCount; }

    // The payloads in chunk order (missing ones empty) as a single message of one chunk.
    Message getComplete() const;

    const std::string& getUuid() const { return _uuid; }
    void addFaults(const std::vector<FaultObject>& faults);

private:
    std::uint32_t _receivedCount = 0;
    std::uint32_t _totalChunkCount;
    std::string _type;
    std::string _topic;
    // Slots by chunk number; only the numbers that arrived take memory.
    std::map<std::uint32_t, std::string> _chunks;
    std::string _uuid;
    std::vector<FaultObject> _faults;
};

}  // namespace pubsub
}  // namespace vex
