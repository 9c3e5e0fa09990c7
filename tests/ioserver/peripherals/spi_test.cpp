// SPI requests (ids 37-43, 62) against the simulated board, whose buses loop MOSI back to MISO.
#include "IO_requestIds.h"
#include "PeripheralToHandle.h"
#include "handler_harness.h"
#include "zk/raspiperipheral.h"

namespace periph {
namespace {

using Spi = PeripheralTest;

// Status that every refused SPI request answers with in these tests; accepted requests answer 0.
constexpr uint8_t kBusError = 2;

// Bus 0: MOSI 10, MISO 9, clock 11, chip select 8 (CE0); bus 1: 20, 19, 21, 18.
Bytes openSpi(uint8_t bus, uint8_t select, uint8_t bits = 8, uint8_t mode = 0, uint8_t order = 1,
              uint32_t hz = 1000000, uint8_t master = 1) {
    // Bus 0 gets pins 10, 9 and 11, and any other bus number gets bus 1's pins 20, 19 and 21, so
    // the bus 2 request below still carries a full set of pins.
    const bool zero = bus == 0;
    // Field order: bus, MOSI, MISO, clock, chip select, a fixed 1, master flag, bits, mode, bit
    // order, then the speed as 32 bits. The short request in OpenRefusals stops after the chip
    // select.
    return Data()
        .u8(bus)
        .u8(zero ? 10 : 20)
        .u8(zero ? 9 : 19)
        .u8(zero ? 11 : 21)
        .u8(select)
        .u8(1)
        .u8(master)
        .u8(bits)
        .u8(mode)
        .u8(order)
        .u32(hz);
}
Bytes transfer(uint8_t bus, uint8_t select, const Bytes& out) {
    // The sequence is bus, chip select, a fixed 1, the 32-bit length, then the bytes. The length
    // always equals out.size(), so TransferRefusals builds mismatched lengths by hand.
    return Data().u8(bus).u8(select).u8(1).u32(uint32_t(out.size())).bytes(out);
}
Bytes closeSpi(uint8_t bus) {
    // Names bus 0's pins and CE0 whatever bus is given; only bus 0 is closed with it here.
    return Data().u8(bus).u8(10).u8(9).u8(11).u8(8);
}

TEST_F(Spi, OpenTransferAndClose) {
    // Each step gives a label, the request id, the request bytes, the expected status and the
    // expected answer bytes. After the close step, the transfer and the second close are refused.
    runSteps({
        {"enable", ENABLESPI, {}, 0, {}},
        {"open bus 0 on CE0", OPENSPI, openSpi(0, 8), 0, {}},
        {"transfer", WRITEREADSPI, transfer(0, 8, {1, 2, 3, 4}), 0, {1, 2, 3, 4}},
        {"transfer on CE1 of the same bus", WRITEREADSPI, transfer(0, 7, {9}), 0, {9}},
        {"transfer of nothing", WRITEREADSPI, transfer(0, 8, {}), 0, {}},
        {"format: 16 bits, mode 3, LSB first",
         SETFORMATSPI,
         Data().u8(0).u8(16).u8(3).u8(0),
         0,
         {}},
        {"format: mode 4 refused", SETFORMATSPI, Data().u8(0).u8(8).u8(4).u8(1), kBusError, {}},
        {"speed 8 MHz", SETBUSSPEEDSPI, Data().u8(0).u32(8000000), 0, {}},
        {"speed 0 refused", SETBUSSPEEDSPI, Data().u8(0).u32(0), kBusError, {}},
        {"close", CLOSESPI, closeSpi(0), 0, {}},
        {"closed", WRITEREADSPI, transfer(0, 8, {1}), kBusError, {}},
        {"close again", CLOSESPI, closeSpi(0), kBusError, {}},
        {"disable", DISABLESPI, {}, 0, {}},
    });
}

TEST_F(Spi, ChunkedTransfers) {
    // The last payload byte is a chunk length, not data. The n-1 bytes before it go out in whole
    // chunks and are echoed, and every byte past the last whole chunk answers 0. With n 8 and
    // chunks of 3, two chunks echo 1 to 6, and bytes 7 and 8 answer 0. A chunk length of 0 echoes
    // all n bytes.
    runSteps({
        {"open bus 1", OPENSPI, openSpi(1, 18), 0, {}},
        {"n 7, chunks of 2: three chunks, last byte 0",
         WRITEREADSPIMULTIBYTE,
         transfer(1, 18, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 2}),
         0,
         {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0}},
        {"n 8, chunks of 3: bytes after the last chunk are zero",
         WRITEREADSPIMULTIBYTE,
         transfer(1, 18, {1, 2, 3, 4, 5, 6, 7, 3}),
         0,
         {1, 2, 3, 4, 5, 6, 0, 0}},
        {"chunk length 0: one plain transfer",
         WRITEREADSPIMULTIBYTE,
         transfer(1, 18, {5, 6, 0}),
         0,
         {5, 6, 0}},
        {"n 1: no chunk at all", WRITEREADSPIMULTIBYTE, transfer(1, 18, {4}), 0, {0}},
        {"n 0 has no chunk length", WRITEREADSPIMULTIBYTE, transfer(1, 18, {}), kBusError, {}},
    });
    // 299 chunks: a chunk counter of 8 bits would wrap and send the first bytes again.
    Bytes out;
    // 599 data bytes and a chunk length of 2 make 299 whole chunks, more than an 8-bit counter can
    // count.
    for (int i = 0; i < 599; ++i) {
        out.push_back(uint8_t(i * 7 + 1));
    }
    out.push_back(2);
    // Everything but the last data byte and the chunk length is echoed; those two answer 0.
    Bytes expected(out.begin(), out.end() - 2);
    expected.push_back(0);
    expected.push_back(0);
    const Answer answer = serve(WRITEREADSPIMULTIBYTE, transfer(1, 18, out));
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.data, expected);
}

TEST_F(Spi, OpenRefusals) {
    // Refused opens leave bus 0 closed until the open whose format is refused. That one still
    // leaves the bus usable, as the next transfer shows.
    runSteps({
        {"bus 2", OPENSPI, openSpi(2, 8), kBusError, {}},
        {"GPIO 5 is no chip select", OPENSPI, openSpi(0, 5), kBusError, {}},
        {"as slave", OPENSPI, openSpi(0, 8, 8, 0, 1, 1000000, 0), kBusError, {}},
        {"short request", OPENSPI, Data().u8(0).u8(10).u8(9).u8(11).u8(8), kBusError, {}},
        {"still not open", WRITEREADSPI, transfer(0, 8, {1}), kBusError, {}},
        {"format refused: the bus stays open", OPENSPI, openSpi(0, 8, 0), kBusError, {}},
        {"and transfers", WRITEREADSPI, transfer(0, 8, {7, 7}), 0, {7, 7}},
        {"speed refused", OPENSPI, openSpi(1, 17, 8, 0, 1, 0), kBusError, {}},
    });
    // The bus 1 open refused for speed 0 still leaves a handle registered, like the bus 0 open
    // refused for its format.
    EXPECT_NE(getHandle(1, &SPIMap), nullptr);
}

TEST_F(Spi, TransferRefusals) {
    // After a good open, these are refused: select 18 belongs to bus 1, a declared length of 9 has
    // only 2 bytes behind it, 2^32-1 has only 1, and bus 200 was never opened. The truncated
    // request ends one byte into the 32-bit length.
    runSteps({
        {"open bus 0", OPENSPI, openSpi(0, 8), 0, {}},
        {"chip select of the other bus", WRITEREADSPI, transfer(0, 18, {1, 2}), kBusError, {}},
        {"length beyond the data",
         WRITEREADSPI,
         Data().u8(0).u8(8).u8(1).u32(9).bytes({1, 2}),
         kBusError,
         {}},
        {"length 2^32-1",
         WRITEREADSPIMULTIBYTE,
         Data().u8(0).u8(8).u8(1).u32(0xFFFFFFFF).u8(1),
         kBusError,
         {}},
        {"bus 200", WRITEREADSPI, transfer(200, 8, {1}), kBusError, {}},
        {"truncated", WRITEREADSPI, {0, 8, 1, 4}, kBusError, {}},
    });
}

TEST_F(Spi, ReopeningABusClosesTheHandleItReplaces) {
    runSteps({{"open bus 0", OPENSPI, openSpi(0, 8), 0, {}}});
    ZK_Handle_Type first = getHandle(0, &SPIMap);
    runSteps({{"open bus 0 on CE1", OPENSPI, openSpi(0, 7), 0, {}}});
    ASSERT_NE(getHandle(0, &SPIMap), first);
    // Calls the driver directly on the replaced handle; its refusal shows the handle was closed,
    // not merely dropped from SPIMap.
    EXPECT_EQ(ZK_SPI_SetBusSpeed(first, 1000), ZK_SPI_BUS_ERROR) << "the first handle is closed";
}

}  // namespace
}  // namespace periph
