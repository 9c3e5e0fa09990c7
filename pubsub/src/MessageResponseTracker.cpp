// Acknowledgements of outbound chunks, by uuid.
#include "vex/pubsub/MessageResponseTracker.h"

#include <algorithm>

#include "vex/pubsub/ChunkedMessage.h"

namespace vex {
namespace pubsub {

// Tracks acknowledgements per uuid and returns true only once, when the last missing chunk comes
// in. With three chunks acknowledged in the order 1, 3, 2, the answers are false, false, true.
bool MessageResponseTracker::isFinalMessageResponse(const Message& request,
                                                    const Message& response) {
    if (request.getUuid() != response.getUuid() ||
        request.getChunkNumber() != response.getChunkNumber() ||
        !ChunkedMessage::hasValidChunkFields(response)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _acknowledged.find(response.getUuid());
    if (found == _acknowledged.end()) {
        // Keeps one flag per chunk, with the count taken from the first acknowledgement seen for
        // that uuid.
        found = _acknowledged
                    .emplace(response.getUuid(),
                             std::vector<bool>(response.getTotalChunkCount(), false))
                    .first;
    }
    std::vector<bool>& bits = found->second;
    // The set was sized by the first acknowledgement; a later one may claim another count.
    if (response.getChunkNumber() > bits.size()) {
        return false;
    }
    // Chunk numbers start at 1, so chunk n sets flag n-1. A repeated acknowledgement sets the same
    // flag again and changes nothing.
    bits[response.getChunkNumber() - 1] = true;
    if (std::all_of(bits.begin(), bits.end(), [](bool bit) { return bit; })) {
        // Removing the entry on completion means pendingCount counts only the uuids still waiting
        // for chunks.
        _acknowledged.erase(found);
        return true;
    }
    return false;
}

std::size_t MessageResponseTracker::pendingCount() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _acknowledged.size();
}

}  // namespace pubsub
}  // namespace vex
