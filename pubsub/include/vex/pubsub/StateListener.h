// Hears about the connection coming and going. Calls are made without the client's lock, on the
// thread that noticed the change (a connection's read thread, or the client's reconnection
// thread); they must return quickly and may call the client.
#pragma once

namespace vex {
namespace pubsub {

class StateListener {
public:
    virtual ~StateListener() = default;
    // The connection ended after having been up; one reconnection attempt follows.
    virtual void onDisconnected() {}
    // A new connection was answered after a disconnection.
    virtual void onReconnected() {}
    // The transport reported an error; no reconnection follows.
    virtual void onClosed() {}
};

}  // namespace pubsub
}  // namespace vex
