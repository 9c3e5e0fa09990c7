// I2C requests (ids 4-13) against the simulated board: bus 1 carries register-file devices at 0x1D
// and 0x68, bus 0 is empty.
#include "IO_requestIds.h"
#include "PeripheralToHandle.h"
#include "handler_harness.h"
#include "zk/raspiperipheral.h"

namespace periph {
namespace {

using I2c = PeripheralTest;

// Scripts I2C requests on the fresh board and checks statuses, reply bytes and the i2c handle map.
// The helpers lay out each request kind: a bus byte, then a 16-bit address, an optional register
// byte and a 32-bit count, with any write data after the count. kNoAck is expected for absent,
// closed or nonexistent buses and devices, for reserved addresses, for impossible counts and for
// truncated requests. kBusError is expected only for a zero bus speed.
constexpr uint8_t kNoAck = 4;
constexpr uint8_t kBusError = 8;

Bytes scan(uint8_t bus, uint8_t sevenBit) {
    return Data().u8(bus).u8(sevenBit);
}
Bytes openBus(uint8_t bus, uint32_t hz) {
    return Data().u8(bus).u32(hz);
}
// The count is the length of all following bytes, so in a register write it includes the leading
// register number: {0x10, 0xAA, 0xBB, 0xCC} sends count 4.
Bytes write(uint8_t bus, uint16_t address, const Bytes& bytes) {
    return Data().u8(bus).u16(address).u32(uint32_t(bytes.size())).bytes(bytes);
}
Bytes rawRead(uint8_t bus, uint16_t address, uint32_t count) {
    return Data().u8(bus).u16(address).u32(count);
}
Bytes registerRead(uint8_t bus, uint16_t address, uint8_t reg, uint32_t count) {
    return Data().u8(bus).u16(address).u8(reg).u32(count);
}

// A second scan byte of 1 selects 7-bit probing; with 0 the expected answer is success with no
// addresses. A scan of a closed bus opens it only for the duration of the scan.
TEST_F(I2c, ScanFindsTheDevicesAndLeavesAClosedBusClosed) {
    runSteps({
        {"scan bus 1", SCANI2CBUS, scan(1, 1), 0, {0x1D, 0x68}},
        {"10-bit scan probes nothing", SCANI2CBUS, scan(1, 0), 0, {}},
        {"scan the empty bus 0", SCANI2CBUS, scan(0, 1), 0, {}},
        {"scan bus 2", SCANI2CBUS, scan(2, 1), kNoAck, {}},
        {"scan without the addressing byte", SCANI2CBUS, {1}, kNoAck, {}},
    });
    EXPECT_EQ(getHandle(1, &i2cMap), nullptr) << "closed again after the scan";
    runSteps({
        {"open bus 1", OPENI2CBUS, openBus(1, 100000), 0, {}},
        {"scan the open bus", SCANI2CBUS, scan(1, 1), 0, {0x1D, 0x68}},
    });
    EXPECT_NE(getHandle(1, &i2cMap), nullptr) << "an open bus stays open";
}

// Device 0x68 acts as a register file with an advancing pointer. Writing AA BB CC from 0x10 fills
// 0x10 to 0x12, a raw write of 0x11 sets the pointer, and a raw read of 2 then returns registers
// 0x11 and 0x12, that is BB CC.
TEST_F(I2c, RegisterWriteThenReadOnADevice) {
    runSteps({
        {"open bus 1", OPENI2CBUS, openBus(1, 400000), 0, {}},
        {"write 3 bytes from register 0x10",
         REGISTERI2CWRITE,
         write(1, 0x68, {0x10, 0xAA, 0xBB, 0xCC}),
         0,
         {}},
        {"read them back", REGISTERI2CREAD, registerRead(1, 0x68, 0x10, 3), 0, {0xAA, 0xBB, 0xCC}},
        {"raw write of a register number", RAWI2CWRITE, write(1, 0x68, {0x11}), 0, {}},
        {"raw read continues from there", RAWI2CREAD, rawRead(1, 0x68, 2), 0, {0xBB, 0xCC}},
        {"the other device is untouched",
         REGISTERI2CREAD,
         registerRead(1, 0x1D, 0x10, 2),
         0,
         {0, 0}},
        {"a register read of nothing", REGISTERI2CREAD, registerRead(1, 0x68, 0x10, 0), 0, {}},
    });
}

// Failures differ in their replies. A raw read at 0x05 or at an absent device still returns count
// zero bytes, while the raw read at 0x78 and the register reads return nothing.
TEST_F(I2c, AddressesAndDevicesThatDoNotAnswer) {
    runSteps({
        {"open bus 1", OPENI2CBUS, openBus(1, 100000), 0, {}},
        {"raw read at 0x78 (reserved)", RAWI2CREAD, rawRead(1, 0x78, 3), kNoAck, {}},
        {"raw read at 0x05 (reserved): zeros", RAWI2CREAD, rawRead(1, 0x05, 3), kNoAck, {0, 0, 0}},
        {"raw read of an absent device: zeros", RAWI2CREAD, rawRead(1, 0x50, 2), kNoAck, {0, 0}},
        {"register read of an absent device",
         REGISTERI2CREAD,
         registerRead(1, 0x50, 0, 2),
         kNoAck,
         {}},
        {"write to an absent device", RAWI2CWRITE, write(1, 0x50, {1, 2}), kNoAck, {}},
        {"write to address 7", RAWI2CWRITE, write(1, 7, {1, 2}), kNoAck, {}},
        {"write to address 120", REGISTERI2CWRITE, write(1, 120, {1, 2}), kNoAck, {}},
        {"register read at 0x78", REGISTERI2CREAD, registerRead(1, 0x78, 0, 2), kNoAck, {}},
    });
}

// Enable and disable succeed without touching any bus. Opening with speed 0 leaves the bus open
// while answering kBusError, and the final read confirms the bus is usable.
TEST_F(I2c, BusesThatAreNotOpenOrDoNotExist) {
    runSteps({
        {"enable does nothing", ENABLEI2C, {}, 0, {}},
        {"disable does nothing", DISABLEI2C, {}, 0, {}},
        {"write on a closed bus", RAWI2CWRITE, write(1, 0x68, {0x10, 1}), kNoAck, {}},
        {"read on a closed bus", RAWI2CREAD, rawRead(1, 0x68, 2), kNoAck, {}},
        {"register read on a closed bus", REGISTERI2CREAD, registerRead(1, 0x68, 0, 2), kNoAck, {}},
        {"speed on a closed bus", SETI2CBUSSPEED, openBus(1, 100000), kNoAck, {}},
        {"close a closed bus", CLOSEI2CBUS, {1}, kNoAck, {}},
        {"open bus 2", OPENI2CBUS, openBus(2, 100000), kNoAck, {}},
        {"open bus 255", OPENI2CBUS, openBus(255, 100000), kNoAck, {}},
        {"read on bus 200", RAWI2CREAD, rawRead(200, 0x68, 2), kNoAck, {}},
        {"open bus 1", OPENI2CBUS, openBus(1, 100000), 0, {}},
        {"speed 0 is refused", SETI2CBUSSPEED, openBus(1, 0), kBusError, {}},
        {"speed 1 MHz", SETI2CBUSSPEED, openBus(1, 1000000), 0, {}},
        {"close", CLOSEI2CBUS, {1}, 0, {}},
        {"closed now", RAWI2CREAD, rawRead(1, 0x68, 1), kNoAck, {}},
        {"open with speed 0: open, status says no", OPENI2CBUS, openBus(1, 0), kBusError, {}},
        {"and usable", RAWI2CREAD, rawRead(1, 0x68, 1), 0, {0}},
    });
}

// Counts larger than the bytes that follow, or than a reply could hold, are refused. The marker
// 0x77 at register 0x20 shows that neither oversized write landed. The truncated request has three
// bytes where a raw read needs seven.
TEST_F(I2c, CountsBeyondTheRequestOrTheBuffersAreRefused) {
    runSteps({
        {"open bus 1", OPENI2CBUS, openBus(1, 100000), 0, {}},
        {"store a marker", REGISTERI2CWRITE, write(1, 0x68, {0x20, 0x77}), 0, {}},
        {"count says 5, 2 bytes follow",
         RAWI2CWRITE,
         Data().u8(1).u16(0x68).u32(5).bytes({0x20, 0x00}),
         kNoAck,
         {}},
        {"count 2^32-1",
         REGISTERI2CWRITE,
         Data().u8(1).u16(0x68).u32(0xFFFFFFFF).u8(0x20),
         kNoAck,
         {}},
        {"marker unchanged", REGISTERI2CREAD, registerRead(1, 0x68, 0x20, 1), 0, {0x77}},
        {"read 2^32-1 bytes", RAWI2CREAD, rawRead(1, 0x68, 0xFFFFFFFF), kNoAck, {}},
        {"register read of 2^31 bytes",
         REGISTERI2CREAD,
         registerRead(1, 0x68, 0, 0x80000000),
         kNoAck,
         {}},
        {"reserved-address read of 2^32-1", RAWI2CREAD, rawRead(1, 0x05, 0xFFFFFFFF), kNoAck, {}},
        {"truncated request", RAWI2CREAD, {1, 0x68, 0}, kNoAck, {}},
    });
}

// Reopening bus 1 stores a new handle. The old handle must then fail its own calls, here a speed
// change, which shows it was closed rather than left open.
TEST_F(I2c, ReopeningABusClosesTheHandleItReplaces) {
    runSteps({{"open bus 1", OPENI2CBUS, openBus(1, 100000), 0, {}}});
    ZK_Handle_Type first = getHandle(1, &i2cMap);
    runSteps({{"open bus 1 again", OPENI2CBUS, openBus(1, 100000), 0, {}}});
    ASSERT_NE(getHandle(1, &i2cMap), first);
    EXPECT_EQ(ZK_I2C_SetBusSpeed(first, 100000), ZK_I2C_BUS_ERROR) << "the first handle is closed";
}

}  // namespace
}  // namespace periph
