// GPIO requests (ids 0-3, 44) against the simulated board, whose pins 20-21 and 5-6 are wired.
#include "IO_requestIds.h"
#include "PeripheralToHandle.h"
#include "handler_harness.h"
#include "zk/raspiperipheral.h"

namespace periph {
namespace {

using DigitalIO = PeripheralTest;

// Scripts GPIO requests through runSteps on the fresh board that each PeripheralTest sets up,
// checking each answer's status and reply bytes, then inspects the driver and the digital handle
// map directly. pin and pinAnd build the request data: a little-endian 32-bit pin number,
// optionally followed by one value byte, which is the direction on configure (1 output, 0 input)
// and the level on write. Failed reads are still expected to reply with one zero byte.
Bytes pin(uint32_t p) {
    return Data().u32(p);
}
Bytes pinAnd(uint32_t p, uint8_t v) {
    return Data().u32(p).u8(v);
}

// Pins 20 and 21 are wired, so the level driven on 20 is expected on 21. A pin configured as input
// refuses writes with status 1, and unconfiguring an already closed pin fails.
TEST_F(DigitalIO, ConfigureWriteAndReadAcrossAWiredPair) {
    runSteps({
        {"20 as output", CONFIGUREDIGITALPIN, pinAnd(20, 1), 0, {}},
        {"21 as input", CONFIGUREDIGITALPIN, pinAnd(21, 0), 0, {}},
        {"21 reads low", READDIGITALPIN, pin(21), 0, {0}},
        {"drive 20 high", WRITEDIGITALPIN, pinAnd(20, 1), 0, {}},
        {"21 reads high", READDIGITALPIN, pin(21), 0, {1}},
        {"20 reads back high", READDIGITALPIN, pin(20), 0, {1}},
        {"any non-zero value is high", WRITEDIGITALPIN, pinAnd(20, 0), 0, {}},
        {"21 reads low again", READDIGITALPIN, pin(21), 0, {0}},
        {"an input cannot be driven", WRITEDIGITALPIN, pinAnd(21, 1), 1, {}},
        {"reconfigure 20 as input", CONFIGUREDIGITALPIN, pinAnd(20, 0), 0, {}},
        {"now 20 cannot be driven", WRITEDIGITALPIN, pinAnd(20, 1), 1, {}},
        {"unconfigure 21", UNCONFIGUREDIGITALPIN, pin(21), 0, {}},
        {"21 is closed", READDIGITALPIN, pin(21), 1, {0}},
        {"unconfigure 21 again", UNCONFIGUREDIGITALPIN, pin(21), 1, {}},
    });
}

// Every refusal answers status 1. The last two steps send too little data: a pin with no direction
// byte, and two bytes where a read needs a four-byte pin.
TEST_F(DigitalIO, PinsThatCannotBeOpenedOrAreNotOpen) {
    runSteps({
        {"GPIO 0 never opens", CONFIGUREDIGITALPIN, pinAnd(0, 1), 1, {}},
        {"GPIO 28 is not on the board", CONFIGUREDIGITALPIN, pinAnd(28, 1), 1, {}},
        {"pin 50 is beyond the map", CONFIGUREDIGITALPIN, pinAnd(50, 1), 1, {}},
        {"pin 2^32-1", CONFIGUREDIGITALPIN, pinAnd(0xFFFFFFFF, 1), 1, {}},
        {"read a pin never configured", READDIGITALPIN, pin(7), 1, {0}},
        {"read pin 50", READDIGITALPIN, pin(50), 1, {0}},
        {"write a pin never configured", WRITEDIGITALPIN, pinAnd(7, 1), 1, {}},
        {"unconfigure pin 49", UNCONFIGUREDIGITALPIN, pin(49), 1, {}},
        {"configure without a direction", CONFIGUREDIGITALPIN, pin(20), 1, {}},
        {"read without a pin", READDIGITALPIN, {20, 0}, 1, {0}},
    });
    // GPIO 0's line was never requested, so nothing holds it.
    uint8_t level = 0;
    EXPECT_NE(EXT_GPIO_read(0, &level), 0);
}

// Reset answers 0 even with no pin open, and afterwards pins 5 and 6 read as closed.
TEST_F(DigitalIO, ResetReleasesEveryOpenPin) {
    runSteps({
        {"5 as output", CONFIGUREDIGITALPIN, pinAnd(5, 1), 0, {}},
        {"6 as input", CONFIGUREDIGITALPIN, pinAnd(6, 0), 0, {}},
        {"drive 5 high", WRITEDIGITALPIN, pinAnd(5, 1), 0, {}},
        {"reset", RESETALLDIGITALPINS, {}, 0, {}},
        {"5 is closed", READDIGITALPIN, pin(5), 1, {0}},
        {"6 is closed", READDIGITALPIN, pin(6), 1, {0}},
        {"reset with nothing open", RESETALLDIGITALPINS, {}, 0, {}},
    });
    uint8_t level = 0;
    EXPECT_NE(EXT_GPIO_read(5, &level), 0) << "the driver released the line";
    // Every slot of the digital map must be empty after the reset, not just the slots for 5 and 6.
    for (uint32_t p = 0; p < DIGITALIO_MAP_SIZE; ++p) {
        EXPECT_EQ(getHandle(p, &digitalIOMap), nullptr) << p;
    }
}

}  // namespace
}  // namespace periph
