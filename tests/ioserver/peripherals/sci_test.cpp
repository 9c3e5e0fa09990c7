// Serial requests (ids 48-56) against the simulated board, whose ports loop transmitted bytes back.
#include "IO_requestIds.h"
#include "PeripheralToHandle.h"
#include "handler_harness.h"
#include "zk/raspiperipheral.h"

namespace periph {
namespace {

using Sci = PeripheralTest;

// Scripts serial requests on a fresh board whose ports echo transmitted bytes back to their own
// receive side, checking statuses, replies and the sci handle map. openByName and openByNumber
// build the two open layouts: a leading 1 for a device name, optionally NUL-terminated, or a
// leading 0 for a module number, each carrying two 32-bit fields and a map index. Later requests
// address the port by that index. kBusError marks refusals and unopened indexes, and kNoData marks
// an empty or short receive.
constexpr uint8_t kBusError = 16;
// GETSCISTATUS replies with one byte equal to this status, 0x20, when nothing waits, and with 0
// once data is queued.
constexpr uint8_t kNoData = 32;

Bytes openByName(uint8_t mapIndex, const std::string& device, bool terminated = true) {
    Data d;
    d.u8(1).u32(15).u32(14).u8(mapIndex).text(device);
    if (terminated) {
        d.u8(0);
    }
    return d;
}
Bytes openByNumber(uint8_t mapIndex, uint8_t module) {
    return Data().u8(0).u32(15).u32(14).u8(mapIndex).u8(module);
}
Bytes module(uint32_t m) {
    return Data().u32(m);
}
Bytes moduleAnd32(uint32_t m, uint32_t v) {
    return Data().u32(m).u32(v);
}
// The count comes before the bytes and equals their number; tests that need a mismatched count
// build the request by hand.
Bytes transmit(uint32_t m, const Bytes& bytes) {
    return Data().u32(m).u32(uint32_t(bytes.size())).bytes(bytes);
}

// A receive of 3 after the 4 echoed bytes were consumed answers kNoData yet still replies with 3
// zero bytes. After close, every request on index 2 fails until the index is reopened, here by
// module number 1.
TEST_F(Sci, OpenConfigureTransmitReceiveClose) {
    runSteps({
        {"open /dev/serial0 at index 2", OPENSCIBUS, openByName(2, "/dev/serial0"), 0, {}},
        {"115200 baud", SETSCIBAUDRATE, moduleAnd32(2, 115200), 0, {}},
        {"8N1", SETSCIFRAMEFORMAT, Data().u32(2).u8(8).u8(0).u8(1), 0, {}},
        {"RTS/CTS", CONFIGURESCIHARDWAREFLOWCONTROL, Data().u32(2).u8(1).u32(17).u32(16), 0, {}},
        {"an empty line has no data", GETSCISTATUS, module(2), kNoData, {0x20}},
        {"transmit", SCITRASMIT, transmit(2, {'p', 'i', 0, 0xFF}), 0, {}},
        {"data waits", GETSCISTATUS, module(2), 0, {0}},
        {"receive it back", SCIRECEIVE, moduleAnd32(2, 4), 0, {'p', 'i', 0, 0xFF}},
        {"receive more than came", SCIRECEIVE, moduleAnd32(2, 3), kNoData, {0, 0, 0}},
        {"break", SCISENDBREAK, module(2), 0, {}},
        {"close", SCICLOSE, module(2), 0, {}},
        {"closed: transmit", SCITRASMIT, transmit(2, {1}), kBusError, {}},
        {"closed: receive", SCIRECEIVE, moduleAnd32(2, 4), kBusError, {}},
        {"closed: status", GETSCISTATUS, module(2), kBusError, {}},
        {"closed: close", SCICLOSE, module(2), kBusError, {}},
        {"reopen by module number 1", OPENSCIBUS, openByNumber(2, 1), 0, {}},
        {"usable again", GETSCISTATUS, module(2), kNoData, {0x20}},
    });
}

// Only settings the UART can make are accepted. The codes 7, 1, 3 pass, while 12345 baud, 9 data
// bits, parity code 3 and stop code 2 are refused.
TEST_F(Sci, SettingsTheUartCannotMakeAreRefused) {
    runSteps({
        {"open", OPENSCIBUS, openByName(0, "/dev/ttyAMA0"), 0, {}},
        {"12345 baud", SETSCIBAUDRATE, moduleAnd32(0, 12345), kBusError, {}},
        {"9 data bits", SETSCIFRAMEFORMAT, Data().u32(0).u8(9).u8(0).u8(1), kBusError, {}},
        {"parity 3", SETSCIFRAMEFORMAT, Data().u32(0).u8(8).u8(3).u8(1), kBusError, {}},
        {"1.5 stop bits", SETSCIFRAMEFORMAT, Data().u32(0).u8(8).u8(0).u8(2), kBusError, {}},
        {"7E2", SETSCIFRAMEFORMAT, Data().u32(0).u8(7).u8(1).u8(3), 0, {}},
        {"flow control kind 2",
         CONFIGURESCIHARDWAREFLOWCONTROL,
         Data().u32(0).u8(2).u32(17).u32(16),
         kBusError,
         {}},
    });
}

// Refused cases: names the board lacks, non-terminals, paths that leave /dev, module 7, map index
// 10, empty or overlong names, and a request that ends before any designation. A name with no
// terminating NUL is read up to the end of the request and opens /dev/ttyS0 at index 0.
TEST_F(Sci, OpenRefusals) {
    runSteps({
        {"a device the board lacks", OPENSCIBUS, openByName(0, "/dev/ttyXYZ"), kBusError, {}},
        {"no terminal", OPENSCIBUS, openByName(0, "/etc/passwd"), kBusError, {}},
        {"a way out of /dev",
         OPENSCIBUS,
         openByName(0, "/dev/tty/../../etc/passwd"),
         kBusError,
         {}},
        {"module 7 (/dev/serial7)", OPENSCIBUS, openByNumber(0, 7), kBusError, {}},
        {"map index 10", OPENSCIBUS, openByName(10, "/dev/serial0"), kBusError, {}},
        {"an empty name", OPENSCIBUS, openByName(0, ""), kBusError, {}},
        {"a name longer than a device name",
         OPENSCIBUS,
         openByName(0, "/dev/tty" + std::string(300, 'x')),
         kBusError,
         {}},
        {"no designation at all", OPENSCIBUS, Data().u8(1).u32(15).u32(14).u8(0), kBusError, {}},
        {"a name running to the end of the request",
         OPENSCIBUS,
         openByName(0, "/dev/ttyS0", false),
         0,
         {}},
    });
    // The unterminated open is the only success here, so index 0 holds its handle.
    EXPECT_NE(getHandle(0, &sciMap), nullptr);
}

TEST_F(Sci, ModulesThatAreNotOpenOrBeyondTheMap) {
    // These indexes are either beyond the map or never opened, and every request kind must answer
    // kBusError for them.
    for (uint32_t m : {3u, 10u, 0xFFFFFFFFu}) {
        runSteps({
            {"flow control",
             CONFIGURESCIHARDWAREFLOWCONTROL,
             Data().u32(m).u8(0).u32(0).u32(0),
             kBusError,
             {}},
            {"baud", SETSCIBAUDRATE, moduleAnd32(m, 9600), kBusError, {}},
            {"frame", SETSCIFRAMEFORMAT, Data().u32(m).u8(8).u8(0).u8(1), kBusError, {}},
            {"receive", SCIRECEIVE, moduleAnd32(m, 4), kBusError, {}},
            {"transmit", SCITRASMIT, transmit(m, {1}), kBusError, {}},
            {"status", GETSCISTATUS, module(m), kBusError, {}},
            {"break", SCISENDBREAK, module(m), kBusError, {}},
            {"close", SCICLOSE, module(m), kBusError, {}},
        });
    }
}

TEST_F(Sci, CountsBeyondTheRequestOrTheBuffersAreRefused) {
    // Counts the request cannot back are refused with nothing sent, as the statuses after them
    // show. A 65537-byte transmit answers status 2 and queues none of its bytes.
    runSteps({
        {"open", OPENSCIBUS, openByName(0, "/dev/serial0"), 0, {}},
        {"count 9, 2 bytes follow", SCITRASMIT, Data().u32(0).u32(9).bytes({1, 2}), kBusError, {}},
        {"nothing was sent", GETSCISTATUS, module(0), kNoData, {0x20}},
        {"receive 2^32-1", SCIRECEIVE, moduleAnd32(0, 0xFFFFFFFF), kBusError, {}},
        {"receive without a count", SCIRECEIVE, module(0), kBusError, {}},
        {"a transmit that overfills the line", SCITRASMIT, transmit(0, Bytes(65537, 1)), 2, {}},
        {"is refused whole", GETSCISTATUS, module(0), kNoData, {0x20}},
    });
}

// Opening serial1 at index 0 replaces serial0's handle. The replaced handle must then fail
// GetStatus, which shows it was closed, and the echo confirms that index 0 now reaches serial1.
TEST_F(Sci, OpeningAnIndexInUseClosesThePortItReplaces) {
    runSteps({{"open serial0 at 0", OPENSCIBUS, openByName(0, "/dev/serial0"), 0, {}}});
    ZK_Handle_Type first = getHandle(0, &sciMap);
    runSteps({
        {"open serial1 at 0", OPENSCIBUS, openByName(0, "/dev/serial1"), 0, {}},
        {"index 0 is serial1 now", SCITRASMIT, transmit(0, {5}), 0, {}},
        {"its own loop", SCIRECEIVE, moduleAnd32(0, 1), 0, {5}},
    });
    EXPECT_EQ(ZK_SCI_GetStatus(first), ZK_SCI_BUS_ERROR) << "the replaced port is closed";
}

}  // namespace
}  // namespace periph
