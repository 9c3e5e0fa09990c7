// The core requests every board answers.
#include <cstdio>

#include "io_tour.h"

namespace zk::demo {

int coreTour(IoTour& tour) {
    printf("== core requests\n");
    // One request is reused; only requestId changes until the last step, so the earlier steps keep
    // the default raw-read flag and expected size.
    io::Request request;
    request.requestId = 0xFF01;
    tour.step("connect", request);
    request.requestId = 0xFF09;
    tour.step("core IO server version (major.minor.patch)", request);
    request.requestId = 0xFF0A;
    tour.step("board IO server version", request);
    request.requestId = 0xFF0B;
    tour.step("board name", request);
    request.requestId = 0xFF18;
    // The size is printed only when the answer carries exactly four bytes, read as a u32 from
    // offset 0.
    if (auto r = tour.step("maximum packet size", request); r && r->data.size() == 4) {
        printf("   = %u bytes\n", io::readU32(r->data, 0));
    }
    request.requestId = 0xFF0E;
    // For an id the board does not serve, bit 0x02 of the response's isRawRead must be set, or the
    // step counts as failed.
    if (auto r = tour.step("an id this board does not serve", request); r && !(r->isRawRead & 0x02)) {
        tour.fail("expected the not-served flag");
    }
    request.requestId = 0xFF09;
    request.isRawRead = 1;
    request.expectedSize = 4;
    tour.step("core version, insisting on 4 bytes", request);
    // Always 0; failed steps are counted inside the tour.
    return 0;
}

}  // namespace zk::demo
