// One end of the IO server's link: a nanomsg PAIR socket on 127.0.0.1:<port>, connected as the
// server's client or bound in the server's place (a stand-in IO server in tests). Used by the
// demo, the benchmarks and the tests; the agent has its own connection class.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "zk/io_packet_codec.h"

namespace zk::io {

enum class PairRole { Connect, Bind };

class PairLink {
public:
    // Throws std::runtime_error when the socket cannot be made, connected or bound.
    explicit PairLink(int port, PairRole role = PairRole::Connect);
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
