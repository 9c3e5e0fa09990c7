// Inbound chunks collected by uuid.
#include "vex/pubsub/ChunkedMessageAggregator.h"

#include "foundation/log/Logger.h"

namespace vex {
namespace pubsub {
namespace {

const foundation::log::Channel kLog("vex::pubsub::ChunkedMessageAggregator");

}  // namespace

// The chunk fields are checked before the lock is taken. A uuid seen for the first time opens a
// new message from this chunk. A later chunk with that uuid is added to it, or refused if its
// number is beyond the first chunk's total. Only invalid or refused chunks return false.
bool ChunkedMessageAggregator::add(const Message& chunk) {
    if (!ChunkedMessage::hasValidChunkFields(chunk)) {
        ZK_LOG_WARNING(kLog, "Dropping a chunk without a slot: " << chunk.toString());
        return false;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _messages.find(chunk.getUuid());
    if (found == _messages.end()) {
        _messages.emplace(chunk.getUuid(), ChunkedMessage(chunk));
        return true;
    }
    if (!found->second.add(chunk)) {
        ZK_LOG_WARNING(kLog, "Dropping a chunk numbered beyond its message: " << chunk.toString());
        return false;
    }
    return true;
}

// False both when the uuid is unknown and when its message still lacks chunks.
bool ChunkedMessageAggregator::isComplete(const Message& chunk) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _messages.find(chunk.getUuid());
    return found != _messages.end() && found->second.isComplete();
}

// An unknown uuid throws std::out_of_range. Otherwise the joined message is returned and its entry
// erased, so a later chunk with the same uuid starts a new message. ClientImpl calls this only
// after isComplete has answered true.
Message ChunkedMessageAggregator::remove(const Message& chunk) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _messages.find(chunk.getUuid());
    if (found == _messages.end()) {
        throw std::out_of_range("No chunked message for uuid " + chunk.getUuid());
    }
    Message complete = found->second.getComplete();
    _messages.erase(found);
    return complete;
}

std::size_t ChunkedMessageAggregator::pendingCount() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _messages.size();
}

}  // namespace pubsub
}  // namespace vex
