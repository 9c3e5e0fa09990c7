// Running one step of a demo tour.
#include "io_tour.h"

#include <cstdio>

#include "zk/io_packet_text.h"

namespace zk::demo {

std::optional<io::Response> IoTour::step(const std::string& what, io::Request request) {
    // The counter is a uint8_t, so ids wrap from 255 to 0; the id is what pairs the answer with
    // this request.
    request.uniqueId = _nextUniqueId++;
    printf("-> %-44s %s\n", what.c_str(), io::toHex(io::encodeRequest(request)).c_str());
    if (!_link.send(io::encodeRequest(request))) {
        fail("could not send");
        return std::nullopt;
    }
    // Packets are read until one matches both the unique id and the request id; the others are
    // printed with <~ and skipped, and each read waits up to 10 s.
    for (;;) {
        auto packet = _link.receive(std::chrono::seconds(10));
        if (!packet) {
            fail("no answer within 10 s");
            return std::nullopt;
        }
        auto response = io::decodeResponse(*packet);
        if (!response) {
            fail("malformed answer " + io::toHex(*packet));
            return std::nullopt;
        }
        const bool isAnswer = response->uniqueId == request.uniqueId &&
                              response->requestId == request.requestId;
        printf("   %s %s\n", isAnswer ? "<-" : "<~", io::describeResponse(*response).c_str());
        if (isAnswer) {
            return response;
        }
    }
}

// Only counts and prints; every step still runs, and main turns the count into the exit status.
void IoTour::fail(const std::string& why) {
    ++_failures;
    printf("   !! %s\n", why.c_str());
}

}  // namespace zk::demo
