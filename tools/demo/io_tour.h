// A guided exchange with zkioserver: each step sends one request and prints what came back.
#pragma once

#include <optional>
#include <string>

#include "zk/io_packet_codec.h"
#include "zk/pair_link.h"

namespace zk::demo {

class IoTour {
public:
    explicit IoTour(int port) : _link(port) {}

    // Sends the request, prints "-> what" and the decoded answer(s), and returns the last answer.
    // Unsolicited notices that precede the answer are printed too.
    std::optional<io::Response> step(const std::string& what, io::Request request);

    // Number of steps that got no answer or an unexpected status.
    int failures() const { return _failures; }
    void fail(const std::string& why);

private:
    io::PairLink _link;
    uint8_t _nextUniqueId = 1;
    int _failures = 0;
};

// The tours, one per subject.
int coreTour(IoTour& tour);
int peripheralTour(IoTour& tour);

}  // namespace zk::demo
