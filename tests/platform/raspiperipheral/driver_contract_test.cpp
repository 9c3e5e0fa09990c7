// Refusals the driver contract promises on every board: foreign and closed handles, the bus rules
// of the Raspberry Pi, and, for the linux backend, device files that are missing or are not the
// device they claim to be.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "zk/raspiperipheral.h"
#include "zk/raspiperipheral_board.h"
#include "zktest/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every test starts on the simulated board. The Linux tests point ZK_SYSROOT at a temporary root,
// which TearDown removes again.
class DriverContract : public ::testing::Test {
protected:
    void SetUp() override { zk::peripheral::useSimulatedBoard(); }
    void TearDown() override { unsetenv("ZK_SYSROOT"); }
};

TEST_F(DriverContract, ClosedAndForeignHandlesAreRefusedNeverFollowed) {
    int notOurs = 0;
    ZK_Handle_Type i2c = ZK_I2C_Open(1, ZK_I2C_MASTER);
    // Bus 0 with pins 10, 9 and 11, chip select 8, then a 1 and the master flag 1.
    ZK_Handle_Type spi = ZK_SPI_Open(0, 10, 9, 11, 8, 1, 1);
    // A 1 after the name marks it as a path; with 0 the first byte is a module number, as in the
    // last tests.
    ZK_Handle_Type sci = ZK_SCI_Open("/dev/serial0", 1, 15, 14);
    ZK_I2C_Close(i2c);
    ZK_SPI_Close(spi, 10, 9, 11, 8);
    ZK_SCI_Close(sci);
    uint8_t byte = 0x5A;
    // 0xEE marks an untouched buffer; a refused read must overwrite it with 0.
    Bytes in(1, 0xEE);
    // Closed handles of each family, the address of an unrelated int, and null must all be refused
    // the same way.
    for (ZK_Handle_Type handle : {i2c, spi, sci, static_cast<ZK_Handle_Type>(&notOurs),
                                  static_cast<ZK_Handle_Type>(nullptr)}) {
        EXPECT_EQ(ZK_I2C_MasterWrite(handle, 0x68, &byte, 1, 0, 0), ZK_I2C_BUS_ERROR);
        EXPECT_EQ(ZK_I2C_MasterRead(handle, 0x68, in.data(), 1, 0, 0), ZK_I2C_BUS_ERROR);
        EXPECT_EQ(ZK_I2C_SetBusSpeed(handle, 100000), ZK_I2C_BUS_ERROR);
        EXPECT_EQ(ZK_SPI_MasterWriteRead_8bits(handle, &byte, in.data(), 1), ZK_SPI_BUS_ERROR);
        EXPECT_EQ(ZK_SPI_SetBusSpeed(handle, 1000), ZK_SPI_BUS_ERROR);
        EXPECT_EQ(ZK_SCI_Transmit(handle, &byte, 1), ZK_SCI_BUS_ERROR);
        EXPECT_EQ(ZK_SCI_Receive(handle, in.data(), 1), ZK_SCI_BUS_ERROR);
        EXPECT_EQ(ZK_SCI_GetStatus(handle), ZK_SCI_BUS_ERROR);
        EXPECT_EQ(in, Bytes{0});
        ZK_I2C_Close(handle);  // closing twice or closing a stranger is harmless
        ZK_SPI_Close(handle, 0, 0, 0, 0);
        ZK_SCI_Close(handle);
    }
}

// A live handle of one family is refused by the calls of the other two, and closing it through the
// wrong family leaves it working.
TEST_F(DriverContract, AnOpenHandleOfOneFamilyIsNoHandleOfAnother) {
    ZK_Handle_Type i2c = ZK_I2C_Open(1, ZK_I2C_MASTER);
    ZK_Handle_Type spi = ZK_SPI_Open(0, 10, 9, 11, 8, 1, 1);
    ZK_Handle_Type sci = ZK_SCI_Open("/dev/serial0", 1, 15, 14);
    uint8_t byte = 0x5A;
    EXPECT_EQ(ZK_I2C_MasterWrite(spi, 0x68, &byte, 1, 0, 0), ZK_I2C_BUS_ERROR);
    EXPECT_EQ(ZK_SPI_MasterWriteRead_8bits(sci, &byte, &byte, 1), ZK_SPI_BUS_ERROR);
    EXPECT_EQ(ZK_SCI_Transmit(i2c, &byte, 1), ZK_SCI_BUS_ERROR);
    ZK_SCI_Close(i2c);  // no effect on the bus it does not name
    EXPECT_EQ(ZK_I2C_MasterWrite(i2c, 0x68, &byte, 1, 0, 0), ZK_I2C_SUCCESS);
}

TEST_F(DriverContract, SpiOpensOnlyTowardsAChipSelectOfTheBus) {
    // Bus 0 accepts chip selects 8 and 7, and bus 1 accepts 18, 17 and 16. The other bus's
    // selects, GPIO 25, bus 2 and a slave (master 0) give null, while bus 1 opens even with bus
    // 0's pin numbers.
    const struct {
        uint32_t bus;
        uint8_t slaveSelect;
        uint8_t master;
        bool opens;
    } cases[] = {
        {0, 8, 1, true},   {0, 7, 1, true},  {1, 18, 1, true},  {1, 17, 1, true}, {1, 16, 1, true},
        {0, 18, 1, false}, {1, 8, 1, false}, {0, 25, 1, false}, {2, 8, 1, false}, {0, 8, 0, false},
    };
    for (const auto& c : cases) {
        ZK_Handle_Type spi = ZK_SPI_Open(c.bus, 10, 9, 11, c.slaveSelect, 1, c.master);
        EXPECT_EQ(spi != nullptr, c.opens)
            << "bus " << c.bus << " select " << int(c.slaveSelect) << " master " << int(c.master);
        // Closing also runs for a null handle, which the first test shows is harmless.
        ZK_SPI_Close(spi, 10, 9, 11, c.slaveSelect);
    }
}

TEST_F(DriverContract, SpiSettingsFollowTheBusRules) {
    ZK_Handle_Type spi = ZK_SPI_Open(1, 20, 19, 21, 18, 1, 1);
    ASSERT_NE(spi, nullptr);
    // Word sizes 8, 16 and 32 pass while 0 and 33 fail; modes stop at 3 and bit order at 1.
    const struct {
        uint8_t bits;
        uint8_t mode;
        uint8_t order;
        ZK_SPI_Status_Type expected;
    } formats[] = {
        {8, 0, 1, ZK_SPI_SUCCESS},   {16, 3, 0, ZK_SPI_SUCCESS},   {32, 1, 1, ZK_SPI_SUCCESS},
        {0, 0, 1, ZK_SPI_BUS_ERROR}, {33, 0, 1, ZK_SPI_BUS_ERROR}, {8, 4, 1, ZK_SPI_BUS_ERROR},
        {8, 0, 2, ZK_SPI_BUS_ERROR},
    };
    for (const auto& f : formats) {
        EXPECT_EQ(ZK_SPI_SetFormat(spi, f.bits, static_cast<ZK_SPI_Mode_type>(f.mode),
                                   static_cast<ZK_SPI_FirstBitTransfer_Type>(f.order)),
                  f.expected)
            << int(f.bits) << " bits, mode " << int(f.mode) << ", order " << int(f.order);
    }
    EXPECT_EQ(ZK_SPI_SetBusSpeed(spi, 0), ZK_SPI_BUS_ERROR);
    EXPECT_EQ(ZK_SPI_SetBusSpeed(spi, 8000000), ZK_SPI_SUCCESS);
    // 17 is a chip select of bus 1, where this handle was opened.
    EXPECT_EQ(ZK_SPI_SetSlaveSelect(spi, 17, 0), ZK_SPI_SUCCESS);
    EXPECT_EQ(ZK_SPI_SetSlaveSelect(spi, 8, 1), ZK_SPI_BUS_ERROR) << "GPIO 8 selects on bus 0";
    uint8_t nothing = 0;
    // Zero bytes need no buffers; one byte with a null write buffer is refused.
    EXPECT_EQ(ZK_SPI_MasterWriteRead_8bits(spi, nullptr, nullptr, 0), ZK_SPI_SUCCESS);
    EXPECT_EQ(ZK_SPI_MasterWriteRead_8bits(spi, nullptr, &nothing, 1), ZK_SPI_BUS_ERROR);
    ZK_SPI_Close(spi, 20, 19, 21, 18);
}

TEST_F(DriverContract, LinuxBoardWithoutDevicesRefusesEverything) {
    zktest::TempDir root;
    // An empty root holds no device files, so the Linux board can open nothing.
    setenv("ZK_SYSROOT", root.path().c_str(), 1);
    zk::peripheral::useLinuxBoard();
    EXPECT_EQ(zk::peripheral::currentBoardKind(), zk::peripheral::BoardKind::Linux);
    // GPIO init reports failure with a nonzero result.
    EXPECT_NE(EXT_GPIO_init(17, 1), 0);
    EXPECT_EQ(ZK_I2C_Open(1, ZK_I2C_MASTER), nullptr);
    EXPECT_EQ(ZK_SPI_Open(0, 10, 9, 11, 8, 1, 1), nullptr);
    EXPECT_EQ(ZK_SCI_Open("/dev/serial0", 1, 15, 14), nullptr);
}

TEST_F(DriverContract, LinuxBoardRefusesDeviceFilesThatAreNotTheirDevice) {
    zktest::TempDir root;
    // Plain files stand where the I2C adapter, SPI device and serial port are expected.
    root.write("dev/i2c-1", "not an adapter");
    root.write("dev/spidev0.0", "not a spi device");
    root.write("dev/serial0", "not a terminal");
    setenv("ZK_SYSROOT", root.path().c_str(), 1);
    zk::peripheral::useLinuxBoard();

    ZK_Handle_Type i2c = ZK_I2C_Open(1, ZK_I2C_MASTER);
    ASSERT_NE(i2c, nullptr) << "the file opens; only its use shows it is no adapter";
    uint8_t byte = 1;
    // The plain write (fifth argument 0) fails on the fake adapter; the next one, with fifth
    // argument 1, reports success at once.
    EXPECT_EQ(ZK_I2C_MasterWrite(i2c, 0x68, &byte, 1, 0, 0), ZK_I2C_BUS_ERROR);
    EXPECT_EQ(ZK_I2C_MasterWrite(i2c, 0x68, &byte, 1, 1, 0), ZK_I2C_SUCCESS) << "held";
    Bytes in(2, 0xEE);
    EXPECT_EQ(ZK_I2C_MasterRead(i2c, 0x68, in.data(), 2, 0, 0), ZK_I2C_BUS_ERROR)
        << "the held write and the read go out together, and fail together";
    // The failed read leaves zeros, not the 0xEE filler.
    EXPECT_EQ(in, Bytes(2, 0));
    Bytes tooLong(8193, 0);
    // A write of 8193 bytes is refused as well.
    EXPECT_EQ(ZK_I2C_MasterWrite(i2c, 0x68, tooLong.data(), 8193, 0, 0), ZK_I2C_BUS_ERROR);
    ZK_I2C_Close(i2c);

    // The SPI and serial opens fail at once on the plain files.
    EXPECT_EQ(ZK_SPI_Open(0, 10, 9, 11, 8, 1, 1), nullptr);
    EXPECT_EQ(ZK_SCI_Open("/dev/serial0", 1, 15, 14), nullptr);
    const uint8_t module = 0;
    // Module 0, given as a number, is refused too.
    EXPECT_EQ(ZK_SCI_Open(&module, 0, 15, 14), nullptr);
}

TEST_F(DriverContract, SerialOpensOnlyTerminalDeviceNames) {
    const std::string tooLong = "/dev/tty" + std::string(300, 'x');
    // These are all refused: a regular file, a non-terminal device, a path climbing out with ..,
    // bare /dev/tty, a relative name, an empty name and a name over 300 characters long.
    for (const char* name : {"/etc/passwd", "/dev/watchdog", "/dev/tty/../sda", "/dev/tty",
                             "dev/ttyS0", "", tooLong.c_str()}) {
        EXPECT_EQ(ZK_SCI_Open(name, 1, 15, 14), nullptr) << name;
    }
    EXPECT_EQ(ZK_SCI_Open(nullptr, 1, 15, 14), nullptr);
    const uint8_t module = 1;
    EXPECT_NE(ZK_SCI_Open(&module, 0, 15, 14), nullptr) << "module 1 is /dev/serial1";
}

}  // namespace
