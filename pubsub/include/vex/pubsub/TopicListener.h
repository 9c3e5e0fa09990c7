// An application's interest in one topic: the client calls it with every whole message published
// there. Each call runs on a new thread of its own, concurrently with other deliveries and with no
// order between messages; return reasonably soon, as each call holds a thread.
#pragma once

#include <functional>
#include <string>

namespace vex {
namespace pubsub {

class TopicListener {
public:
    using Callback = std::function<void(const std::string& topic, const std::string& payload)>;

    TopicListener(std::string topic, Callback callback);
    virtual ~TopicListener();

    // Calls the callback; throws std::bad_function_call when it is empty.
    virtual void onMessage(const std::string& topic, const std::string& payload);

    const std::string& getTopic() const { return _topic; }

    // Listeners are equal when they listen to the same topic.
    bool operator==(const TopicListener& other) const { return _topic == other._topic; }
    bool operator!=(const TopicListener& other) const { return !(*this == other); }

    virtual std::string toString() const;

private:
    std::string _topic;
    Callback _callback;
};

}  // namespace pubsub
}  // namespace vex
