// The listener classes applications and the client register.
#include <typeinfo>
#include <utility>

#include "vex/pubsub/MessageListener.h"
#include "vex/pubsub/TopicListener.h"

namespace vex {
namespace pubsub {

TopicListener::TopicListener(std::string topic, Callback callback)
    : _topic(std::move(topic)), _callback(std::move(callback)) {}

TopicListener::~TopicListener() = default;

void TopicListener::onMessage(const std::string& topic, const std::string& payload) {
    // An empty callback makes std::function throw std::bad_function_call here.
    _callback(topic, payload);
}

std::string TopicListener::toString() const { return "vex::pubsub::TopicListener"; }

MessageListener::MessageListener(std::string messageType, Callback callback)
    : _messageType(std::move(messageType)), _callback(std::move(callback)) {}

MessageListener::~MessageListener() = default;

// shared_from_this needs the listener to be owned by a std::shared_ptr; otherwise it throws
// std::bad_weak_ptr. The callback receives that owning pointer together with the message.
void MessageListener::onMessage(const Message& message) { _callback(shared_from_this(), message); }

std::string MessageListener::toString() const {
    // target_type().name() gives the implementation-defined name of the stored callable's type.
    return "vex::pubsub::MessageListener(" + _messageType + ", " + _callback.target_type().name() +
           ")";
}

}  // namespace pubsub
}  // namespace vex
