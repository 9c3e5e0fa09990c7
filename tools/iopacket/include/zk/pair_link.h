// The client side of the IO server's link: a nanomsg PAIR socket connected to 127.0.0.1:<port>.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace zktest {

using Bytes = std::vector<uint8_t>;

class PairClient {
public:
    explicit PairClient(int port);
    ~PairClient();
    PairClient(const PairClient&) = delete;
    PairClient& operator=(const PairClient&) = delete;

    // Sends one message; false when it could not be sent within the time-out.
    bool send(const Bytes& message, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next message, or nothing when none arrived within the time-out.
    std::optional<Bytes> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    int _socket = -1;
};

}  // namespace zktest
