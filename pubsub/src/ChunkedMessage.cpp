// Reassembly of one chunked inbound message.
#include "vex/pubsub/ChunkedMessage.h"

#include <stdexcept>

namespace vex {
namespace pubsub {

// Accepts a chunk only if its total is between 1 and kMaxTotalChunkCount and its number is between
// 1 and that total. A chunk numbered 3 of 2 fails, and so does any chunk whose total is 0.
bool ChunkedMessage::hasValidChunkFields(const Message& chunk) {
    std::uint32_t total = chunk.getTotalChunkCount();
    std::uint32_t number = chunk.getChunkNumber();
    return total >= 1 && total <= kMaxTotalChunkCount && number >= 1 && number <= total;
}

// Type, topic, uuid and total all come from the first chunk. Later chunks are checked against that
// total, and only their payloads are kept.
ChunkedMessage::ChunkedMessage(const Message& firstChunk)
    : _totalChunkCount(firstChunk.getTotalChunkCount()),
      _type(firstChunk.getType()),
      _topic(firstChunk.getTopic()),
      _uuid(firstChunk.getUuid()) {
    if (!hasValidChunkFields(firstChunk)) {
        throw std::invalid_argument("Chunk has no slot: " + firstChunk.toString());
    }
    add(firstChunk);
    addFaults(firstChunk.getFaults());
}

ChunkedMessage::~ChunkedMessage() = default;

bool ChunkedMessage::add(const Message& chunk) {
    std::uint32_t number = chunk.getChunkNumber();
    if (number < 1 || number > _totalChunkCount) {
        return false;
    }
    ++_receivedCount;
    // A repeated chunk number replaces the payload already stored in that slot.
    _chunks[number] = chunk.getPayload();
    return true;
}

Message ChunkedMessage::getComplete() const {
    // The sizes are summed first so the joined payload is allocated once. The result is a single
    // unchunked, non-base64 message that carries every collected fault.
    std::size_t size = 0;
    for (const auto& slot : _chunks) {
        size += slot.second.size();
    }
    std::string payload;
    payload.reserve(size);
    for (const auto& slot : _chunks) {
        payload += slot.second;
    }
    return Message(_type, _topic, std::move(payload), _uuid, _faults, 1, 1, false);
}

void ChunkedMessage::addFaults(const std::vector<FaultObject>& faults) {
    _faults.insert(_faults.end(), faults.begin(), faults.end());
}

}  // namespace pubsub
}  // namespace vex
