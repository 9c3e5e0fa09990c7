// Free loopback ports for tests that start servers.
#pragma once

namespace zktest {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, read back, released).
int freeTcpPort();

}  // namespace zktest
