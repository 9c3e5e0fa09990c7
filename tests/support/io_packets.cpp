// Request/answer round trips for tests.
#include "zktest/io_packets.h"

namespace zktest {

// Takes whatever packet arrives next without matching ids, and the send and the receive each get
// the full time-out, so the wait can reach twice its length.
std::optional<Response> roundTrip(PairClient& client, const Request& request,
                                  std::chrono::milliseconds timeout) {
    if (!client.send(encodeRequest(request), timeout)) {
        return std::nullopt;
    }
    auto answer = client.receive(timeout);
    if (!answer) {
        return std::nullopt;
    }
    return decodeResponse(*answer);
}

}  // namespace zktest
