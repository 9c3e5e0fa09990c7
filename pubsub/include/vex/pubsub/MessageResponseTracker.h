// Records which chunks of an outbound request the service acknowledged, so that exactly one
// acknowledgement (the one completing the set, in whatever order they come) counts as final.
// Safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vex/pubsub/Message.h"

namespace vex {
namespace pubsub {

class MessageResponseTracker {
public:
    // False unless the response acknowledges this request's own chunk (same uuid and number).
    // True for the call whose acknowledgement completes the set; the uuid's record is then gone,
    // so a later duplicate starts a new one. Numbers without a slot record nothing.
    bool isFinalMessageResponse(const Message& request, const Message& response);

    std::size_t pendingCount() const;

private:
    mutable std::mutex _mutex;
    std::unordered_map<std::string, std::vector<bool>> _acknowledged;
};

}  // namespace pubsub
}  // namespace vex
