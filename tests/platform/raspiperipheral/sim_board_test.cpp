// The simulated board through the driver contract: wired pins, register-file I2C devices and the
// SPI loopback, each on a board built for the test.
#include <gtest/gtest.h>

#include <vector>

#include "zk/raspiperipheral.h"
#include "zk/raspiperipheral_board.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zk::peripheral::SimBoardConfig;

// Every test starts on a fresh default simulated board, so state from an earlier test is gone.
class SimBoard : public ::testing::Test {
protected:
    void SetUp() override { zk::peripheral::useSimulatedBoard(); }

    // Pre-fills 0xEE so that a read leaving the value untouched is visible, and expects the read
    // itself to succeed.
    static uint8_t level(uint32_t pin) {
        uint8_t value = 0xEE;
        EXPECT_EQ(EXT_GPIO_read(pin, &value), 0) << "pin " << pin;
        return value;
    }
};

TEST_F(SimBoard, WiredPairsCarryTheDrivenLevelEitherWay) {
    // The default wires join 20 with 21 and 5 with 6; each pair is tried in both directions, on a
    // new board each round so that pins opened in the last round do not carry over.
    for (auto [out, in] : {std::pair<uint32_t, uint32_t>{20, 21}, {21, 20}, {5, 6}, {6, 5}}) {
        zk::peripheral::useSimulatedBoard();
        ASSERT_EQ(EXT_GPIO_init(out, 1), 0);
        ASSERT_EQ(EXT_GPIO_init(in, 0), 0);
        // Before the output is driven high, the wired input reads low.
        EXPECT_EQ(level(in), 0) << out << " -> " << in;
        ASSERT_EQ(EXT_GPIO_write(out, 1), 0);
        EXPECT_EQ(level(in), 1) << out << " -> " << in;
        EXPECT_EQ(level(out), 1) << "an output reads back what it drives";
        ASSERT_EQ(EXT_GPIO_write(out, 0), 0);
        EXPECT_EQ(level(in), 0) << out << " -> " << in;
    }
}

TEST_F(SimBoard, AnInputFallsLowWhenItsPartnerStopsDriving) {
    ASSERT_EQ(EXT_GPIO_init(20, 1), 0);
    ASSERT_EQ(EXT_GPIO_init(21, 0), 0);
    ASSERT_EQ(EXT_GPIO_write(20, 1), 0);
    // Terminating the driving pin drops its partner to low even though the pin was driving 1.
    ASSERT_EQ(EXT_GPIO_terminate(20), 0);
    EXPECT_EQ(level(21), 0);
    ASSERT_EQ(EXT_GPIO_init(20, 0), 0);  // partner back as an input: nobody drives
    EXPECT_EQ(level(21), 0);
}

TEST_F(SimBoard, PinRefusals) {
    uint8_t value = 0xEE;
    // Pin 28 is one past the default board's last pin.
    EXPECT_NE(EXT_GPIO_init(28, 1), 0) << "the standard board has GPIO 0-27";
    EXPECT_NE(EXT_GPIO_read(7, &value), 0) << "not open";
    // A refused read still writes 0 over the 0xEE fill.
    EXPECT_EQ(value, 0);
    EXPECT_NE(EXT_GPIO_write(7, 1), 0) << "not open";
    EXPECT_NE(EXT_GPIO_terminate(7), 0) << "not open";
    ASSERT_EQ(EXT_GPIO_init(7, 0), 0);
    EXPECT_NE(EXT_GPIO_write(7, 1), 0) << "an input cannot be driven";
    // A null destination is refused even on an open pin.
    EXPECT_NE(EXT_GPIO_read(7, nullptr), 0);
}

TEST_F(SimBoard, UnwiredInputsReadLowAndOutputsStartLow) {
    SimBoardConfig config;
    // Starts from the default description with only the wires removed.
    config.gpioWires.clear();
    zk::peripheral::useSimulatedBoard(config);
    ASSERT_EQ(EXT_GPIO_init(20, 1), 0);
    ASSERT_EQ(EXT_GPIO_init(21, 0), 0);
    // An output reads 0 before its first write.
    EXPECT_EQ(level(20), 0);
    ASSERT_EQ(EXT_GPIO_write(20, 1), 0);
    EXPECT_EQ(level(21), 0) << "no wire, no level";
}

TEST_F(SimBoard, ProbesFindExactlyTheConfiguredDevices) {
    ZK_Handle_Type bus1 = ZK_I2C_Open(1, ZK_I2C_MASTER);
    ZK_Handle_Type bus0 = ZK_I2C_Open(0, ZK_I2C_MASTER);
    ASSERT_NE(bus1, nullptr);
    ASSERT_NE(bus0, nullptr);
    std::vector<uint16_t> found1, found0;
    // A zero-length write to each 7-bit address works as a probe: only an acknowledged address
    // counts as found.
    for (uint16_t address = 0; address < 128; ++address) {
        if (ZK_I2C_MasterWrite(bus1, address, nullptr, 0, 0, 0) == ZK_I2C_SUCCESS) {
            found1.push_back(address);
        }
        if (ZK_I2C_MasterWrite(bus0, address, nullptr, 0, 0, 0) == ZK_I2C_SUCCESS) {
            found0.push_back(address);
        }
    }
    // The default board has two devices, both on bus 1, and none on bus 0; bus 2 does not exist.
    EXPECT_EQ(found1, (std::vector<uint16_t>{0x1D, 0x68}));
    EXPECT_TRUE(found0.empty());
    EXPECT_EQ(ZK_I2C_Open(2, ZK_I2C_MASTER), nullptr);
    EXPECT_EQ(ZK_I2C_Open(1, ZK_I2C_Slave), nullptr) << "the board is always master";
    ZK_I2C_Close(bus1);
    ZK_I2C_Close(bus0);
}

TEST_F(SimBoard, RegisterFilesStoreAndReadBackFromThePointer) {
    ZK_Handle_Type bus = ZK_I2C_Open(1, ZK_I2C_MASTER);
    const Bytes store = {0xFE, 0x11, 0x22, 0x33};  // from 0xFE on: wraps to 0x00
    // The first byte of a write sets the register pointer and the rest are stored from there: 0x11
    // at 0xFE, 0x22 at 0xFF, and 0x33 wrapping to 0x00.
    ASSERT_EQ(ZK_I2C_MasterWrite(bus, 0x68, store.data(), 4, 0, 0), ZK_I2C_SUCCESS);

    const uint8_t reg = 0xFF;
    // A one-byte write only moves the pointer, here to 0xFF, and the following read continues from
    // it.
    ASSERT_EQ(ZK_I2C_MasterWrite(bus, 0x68, &reg, 1, 1, 0), ZK_I2C_SUCCESS);
    Bytes read(3, 0xEE);
    ASSERT_EQ(ZK_I2C_MasterRead(bus, 0x68, read.data(), 3, 0, 0), ZK_I2C_SUCCESS);
    EXPECT_EQ(read, (Bytes{0x22, 0x33, 0x00})) << "0xFF, then 0x00, then 0x01 (never written)";

    Bytes other(2, 0xEE);
    const uint8_t zero = 0x00;
    // Pointer 0 on the other device reads 0, so the 0x33 stored at 0x00 on 0x68 did not leak
    // across.
    ASSERT_EQ(ZK_I2C_MasterWrite(bus, 0x1D, &zero, 1, 1, 0), ZK_I2C_SUCCESS);
    ASSERT_EQ(ZK_I2C_MasterRead(bus, 0x1D, other.data(), 2, 0, 0), ZK_I2C_SUCCESS);
    EXPECT_EQ(other, (Bytes{0, 0})) << "devices keep their own registers";
    ZK_I2C_Close(bus);
}

TEST_F(SimBoard, AbsentDeviceIsNotAcknowledgedAndReadsZeros) {
    ZK_Handle_Type bus = ZK_I2C_Open(1, ZK_I2C_MASTER);
    const uint8_t reg = 0;
    // 0x50 has no device in the default description.
    EXPECT_EQ(ZK_I2C_MasterWrite(bus, 0x50, &reg, 1, 0, 0), ZK_I2C_NO_ACKNOWLEDGE);
    Bytes read(4, 0xEE);
    EXPECT_EQ(ZK_I2C_MasterRead(bus, 0x50, read.data(), 4, 0, 0), ZK_I2C_NO_ACKNOWLEDGE);
    EXPECT_EQ(read, Bytes(4, 0)) << "a failed read never leaves stale bytes";
    // 400000 is accepted, while 0 and 3400001, one above 3400000, are refused.
    EXPECT_EQ(ZK_I2C_SetBusSpeed(bus, 400000), ZK_I2C_SUCCESS);
    EXPECT_EQ(ZK_I2C_SetBusSpeed(bus, 0), ZK_I2C_BUS_ERROR);
    EXPECT_EQ(ZK_I2C_SetBusSpeed(bus, 3400001), ZK_I2C_BUS_ERROR);
    ZK_I2C_Close(bus);
}

TEST_F(SimBoard, SpiLoopsEveryTransferBack) {
    // Two chip selects per bus, 8 and 7 on bus 0 and 18 and 16 on bus 1; each transfer returns
    // exactly what was sent, including 0x00 and 0xFF.
    for (auto [bus, chipSelect] : {std::pair<uint32_t, uint8_t>{0, 8}, {0, 7}, {1, 18}, {1, 16}}) {
        ZK_Handle_Type spi = ZK_SPI_Open(bus, 10, 9, 11, chipSelect, 1, 1);
        ASSERT_NE(spi, nullptr) << bus << "." << int(chipSelect);
        const Bytes out = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0xFF};
        Bytes in(out.size(), 0xEE);
        EXPECT_EQ(ZK_SPI_MasterWriteRead_8bits(spi, out.data(), in.data(), 6), ZK_SPI_SUCCESS);
        EXPECT_EQ(in, out);
        ZK_SPI_Close(spi, 10, 9, 11, chipSelect);
    }
}

TEST_F(SimBoard, BusesLeftOutOfTheDescriptionCannotBeOpened) {
    SimBoardConfig config;
    // Only SPI bus 0 and I2C bus 1 are described, so SPI bus 1 and I2C bus 0 are refused while SPI
    // bus 0 still opens.
    config.spiBuses = {0};
    config.i2cBuses = {1};
    zk::peripheral::useSimulatedBoard(config);
    EXPECT_EQ(ZK_SPI_Open(1, 20, 19, 21, 18, 1, 1), nullptr);
    EXPECT_NE(ZK_SPI_Open(0, 10, 9, 11, 8, 1, 1), nullptr);
    EXPECT_EQ(ZK_I2C_Open(0, ZK_I2C_MASTER), nullptr);
}

}  // namespace
