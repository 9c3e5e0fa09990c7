// The client side of the IO server's link: a nanomsg PAIR socket connected to 127.0.0.1:<port>.
// Used by the demo, the benchmarks and the tests; the agent has its own connection class.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "zk/io_packet_codec.h"

namespace zk::io {


class PairLink {
public:
    explicit PairLink(int port);
    ~PairLink();
    PairLink(const PairLink&) = delete;
    PairLink& operator=(const PairLink&) = delete;

    // Sends one message; false when it could not be sent within the time-out.
    bool send(const Bytes& message, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next message, or nothing when none arrived within the time-out.
    std::optional<Bytes> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    int _socket = -1;
};

}  // namespace zk::io
