// A stand-in for zkioserver on the agent's fixed port: a nanomsg PAIR socket bound to
// tcp://127.0.0.1:18834 that records what the agent sends and answers what the test says.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "zk/pair_link.h"

namespace agenttest {

using Bytes = std::vector<uint8_t>;

class FakeIoServer {
public:
    FakeIoServer();  // throws std::runtime_error when the port cannot be bound

    // The next message from the agent, or nothing within the time-out.
    std::optional<Bytes> receive(std::chrono::milliseconds timeout);
    // Sends one message to the agent; false when no peer took it within the time-out.
    bool send(const Bytes& message,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

private:
    zk::io::PairLink _link;
};

// The 10 bytes the agent sends before it closes: "cl closed" and a zero byte.
Bytes goodbyeBytes();

}  // namespace agenttest
