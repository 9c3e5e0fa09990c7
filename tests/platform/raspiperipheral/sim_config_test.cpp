// The simulated board's description file: what each key does, and refusals that name the line.
#include <gtest/gtest.h>

#include "zk/raspiperipheral.h"
#include "zk/raspiperipheral_board.h"

namespace {

using zk::peripheral::parseSimBoardConfig;
using zk::peripheral::SimBoardConfig;

// One text exercises every key: '#' starts a comment on its own line or after a value, blank lines
// are skipped, and numbers may be decimal or 0x hex, so '1 80' and '3 0x50' both name address
// 0x50.
TEST(SimBoardDescription, KeysReplaceTheirDefaultsAndRepeatableKeysAddUp) {
    SimBoardConfig config;
    std::string error;
    ASSERT_TRUE(
        parseSimBoardConfig("# a board with one extra device\n"
                            "gpio.pins = 40\n"
                            "gpio.wire = 2 3   # comment after a value\n"
                            "gpio.wire = 30 31\n"
                            "i2c.buses = 1 3\n"
                            "i2c.device = 3 0x50\n"
                            "i2c.device = 1 80\n"
                            "\n"
                            "spi.buses = 1\n"
                            "serial.ports = /dev/ttyAMA0 /dev/pts/9\n"
                            "serial.buffer = 0x10\n",
                            &config, &error))
        << error;
    EXPECT_EQ(config.gpioPins, 40u);
    // gpio.wire and i2c.device add one entry per line in the order given, and the given wires
    // replace the two default wires rather than joining them.
    EXPECT_EQ(config.gpioWires, (decltype(config.gpioWires){{2, 3}, {30, 31}}));
    // List keys replace their defaults outright: i2c.buses was 0 1 before this text.
    EXPECT_EQ(config.i2cBuses, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(config.i2cDevices, (decltype(config.i2cDevices){{3, 0x50}, {1, 0x50}}));
    EXPECT_EQ(config.spiBuses, (std::vector<uint32_t>{1}));
    EXPECT_EQ(config.serialPorts, (std::vector<std::string>{"/dev/ttyAMA0", "/dev/pts/9"}));
    // 0x10 read as hex gives 16.
    EXPECT_EQ(config.serialBufferBytes, 16u);
}

TEST(SimBoardDescription, EmptyValuesGiveABoardWithoutWiresDevicesOrPorts) {
    SimBoardConfig config;
    std::string error;
    // An empty value clears a repeatable or list key, leaving a board without wires, devices or
    // serial ports.
    ASSERT_TRUE(parseSimBoardConfig("gpio.wire =\ni2c.device =\nserial.ports =\n", &config, &error))
        << error;
    EXPECT_TRUE(config.gpioWires.empty());
    EXPECT_TRUE(config.i2cDevices.empty());
    EXPECT_TRUE(config.serialPorts.empty());
    EXPECT_EQ(config.i2cBuses, (std::vector<uint32_t>{0, 1})) << "keys not given keep defaults";
}

// Each text is refused as a whole, and its error must contain the given fragment. The cases cover
// a line without '=', an unknown key, zero, malformed or overflowing numbers, a single key given
// twice, bad or conflicting wires, out-of-range addresses, a device on an undeclared bus, SPI bus
// 2, paths outside terminal devices even through '..', and a zero buffer; afterwards the config
// must still hold the default 28 pins and two wires.
TEST(SimBoardDescription, FaultsAreRefusedWholeAndNamed) {
    const struct {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"gpio.pins = 28\nnonsense\n", "line 2"},
        {"colour = blue\n", "unknown key 'colour'"},
        {"gpio.pins = 0\n", "gpio.pins"},
        {"gpio.pins = 12abc\n", "gpio.pins"},
        {"gpio.pins = 010x\n", "gpio.pins"},
        {"gpio.pins = 99999999999999999999\n", "gpio.pins"},
        {"gpio.pins = 28\ngpio.pins = 30\n", "given twice"},
        {"gpio.wire = 4 4\n", "gpio.wire"},
        {"gpio.wire = 4\n", "gpio.wire"},
        {"gpio.wire = 27 28\n", "does not have"},
        {"gpio.wire = 2 3\ngpio.wire = 3 4\n", "wired twice"},
        {"gpio.pins = 4\n", "does not have"},  // the standard wires need pins 5, 6, 20, 21
        {"i2c.device = 1 0x80\n", "7-bit"},
        {"i2c.device = 2 0x50\n", "i2c.buses lacks"},
        {"i2c.device = 1 0x50\ni2c.device = 1 0x50\n", "twice"},
        {"spi.buses = 2\n", "spi.buses"},
        {"serial.ports = /etc/passwd\n", "not a terminal device"},
        {"serial.ports = /dev/../etc/passwd\n", "not a terminal device"},
        {"serial.buffer = 0\n", "serial.buffer"},
    };
    for (const auto& c : cases) {
        SimBoardConfig config;
        std::string error;
        EXPECT_FALSE(parseSimBoardConfig(c.text, &config, &error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(config.gpioPins, 28u) << "a refused description changes nothing";
        EXPECT_EQ(config.gpioWires.size(), 2u);
    }
}

TEST(SimBoardDescription, AParsedBoardBehavesAsDescribed) {
    SimBoardConfig config;
    std::string error;
    // gpio.pins = 4 is accepted here even though it is refused on its own, because this text's
    // wire 2 3 replaces the default wires on pins 5, 6, 20 and 21.
    ASSERT_TRUE(parseSimBoardConfig(
        "i2c.device = 0 0x3C\ngpio.pins = 4\ngpio.wire = 2 3\nserial.ports = /dev/ttyS1\n", &config,
        &error))
        << error;
    zk::peripheral::useSimulatedBoard(config);
    // Bus 0 is still among the default buses, so the device on it answers a probe.
    ZK_Handle_Type bus0 = ZK_I2C_Open(0, ZK_I2C_MASTER);
    EXPECT_EQ(ZK_I2C_MasterWrite(bus0, 0x3C, nullptr, 0, 0, 0), ZK_I2C_SUCCESS);
    // With four pins, 0 to 3 exist and 4 does not.
    EXPECT_NE(EXT_GPIO_init(4, 1), 0);
    ASSERT_EQ(EXT_GPIO_init(3, 1), 0);
    ASSERT_EQ(EXT_GPIO_init(2, 0), 0);
    ASSERT_EQ(EXT_GPIO_write(3, 1), 0);
    uint8_t level = 0;
    EXPECT_EQ(EXT_GPIO_read(2, &level), 0);
    EXPECT_EQ(level, 1);
    EXPECT_NE(ZK_SCI_Open("/dev/ttyS1", 1, 0, 0), nullptr);
    // serial.ports replaced the default list, so /dev/serial0 is gone.
    EXPECT_EQ(ZK_SCI_Open("/dev/serial0", 1, 0, 0), nullptr);
}

}  // namespace
