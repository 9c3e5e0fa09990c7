// Which board the driver operations of zk/raspiperipheral.h reach: the real buses of a Raspberry
// Pi or the simulated board. Programs call selectBoardFromEnvironment() once at start; tests put a
// simulated board of their own making in place with useSimulatedBoard().
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zk::peripheral {

enum class BoardKind { Linux, Sim };

// The simulated board. Every field is one key of the board description file (sim/README.md).
struct SimBoardConfig {
    uint32_t gpioPins = 28;                                                          // gpio.pins
    std::vector<std::pair<uint32_t, uint32_t>> gpioWires = {{20, 21}, {5, 6}};       // gpio.wire
    std::vector<uint32_t> i2cBuses = {0, 1};                                         // i2c.buses
    std::vector<std::pair<uint32_t, uint16_t>> i2cDevices = {{1, 0x1D}, {1, 0x68}};  // i2c.device
    std::vector<uint32_t> spiBuses = {0, 1};                                         // spi.buses
    std::vector<std::string> serialPorts = {"/dev/serial0", "/dev/serial1", "/dev/ttyAMA0",
                                            "/dev/ttyS0", "/dev/ttyUSB0"};  // serial.ports
    uint32_t serialBufferBytes = 65536;                                     // serial.buffer
};

// Reads a board description ("key = value" lines, '#' comments). Keys that appear replace the
// default of that key; a repeatable key given several times adds up. Returns false and describes
// the first fault in `error` (with its line number) when the text is not a valid description; the
// config is then left unchanged.
bool parseSimBoardConfig(const std::string& text, SimBoardConfig* config, std::string* error);

// Chooses the board once per process: ZK_BOARD=linux or ZK_BOARD=sim decide; unset (or any other
// value, which is reported), the linux board when /proc/device-tree/model names a Raspberry Pi,
// else the simulated board with one notice line on standard error. The simulated board takes its
// description from the file named by ZK_SIM_BOARD when that is set; a file that cannot be read or
// parsed is reported on standard error and the standard board is used. Later calls return the
// choice already made. Every driver operation makes this choice itself when nothing was chosen.
BoardKind selectBoardFromEnvironment();

// Replaces the current board with a fresh simulated one (tests). Every handle of the previous
// board is closed first, so handles held elsewhere become unknown and are refused.
void useSimulatedBoard(const SimBoardConfig& config = SimBoardConfig());

// Replaces the current board with the linux backend (tests of refusals where no device exists).
void useLinuxBoard();

// The board in use (choosing it first when none was chosen).
BoardKind currentBoardKind();

}  // namespace zk::peripheral
