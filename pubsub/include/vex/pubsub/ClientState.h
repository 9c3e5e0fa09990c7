// Where a publish/subscribe client stands; kept as an atomic integer.
#pragma once

namespace vex {
namespace pubsub {

enum class ClientState : int {
    Idle = 0,          // constructed, never answered
    Connected = 1,     // the service answered the handshake
    Disconnected = 2,  // the connection ended after having been up
    Closed = 3,        // a transport error was reported
    Destroyed = 4,     // the destructor is running
};

}  // namespace pubsub
}  // namespace vex
