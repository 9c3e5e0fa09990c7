// Collects inbound chunks by uuid until a message is whole. Safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "vex/pubsub/ChunkedMessage.h"
#include "vex/pubsub/Message.h"

namespace vex {
namespace pubsub {

class ChunkedMessageAggregator {
public:
    // Adds the chunk to its uuid's message, starting one if needed. A chunk whose number or count
    // has no slot (number 0, number above the count, count 0 or above the maximum) is dropped with
    // a warning and false; nothing is stored for it.
    bool add(const Message& chunk);

    // True when the chunk's uuid has a message and it is complete.
    bool isComplete(const Message& chunk) const;

    // Takes the reassembled message of the chunk's uuid out of the map. Call only after
    // isComplete() returned true for the same uuid; otherwise throws std::out_of_range.
    Message remove(const Message& chunk);

    std::size_t pendingCount() const;

private:
    mutable std::mutex _mutex;
    std::unordered_map<std::string, ChunkedMessage> _messages;
};

}  // namespace pubsub
}  // namespace vex
