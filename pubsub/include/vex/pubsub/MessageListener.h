// The client's own interest in one message type (acknowledgements, the handshake answer). Called on
// the connection's read thread, so it must return quickly and must not wait for other messages.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vex/pubsub/Message.h"

namespace vex {
namespace pubsub {

class MessageListener : public std::enable_shared_from_this<MessageListener> {
public:
    // The callback receives the listener itself, so it can unregister itself.
    using Callback = std::function<void(std::shared_ptr<MessageListener> self, const Message& message)>;

    MessageListener(std::string messageType, Callback callback);
    virtual ~MessageListener();

    // Must be held by a std::shared_ptr.
    virtual void onMessage(const Message& message);

    const std::string& getMessageType() const { return _messageType; }

    bool operator==(const MessageListener& other) const { return _messageType == other._messageType; }
    bool operator!=(const MessageListener& other) const { return !(*this == other); }

    virtual std::string toString() const;

private:
    std::string _messageType;
    Callback _callback;
};

}  // namespace pubsub
}  // namespace vex
