// The simulated board: pins with wired pairs, I2C register-file devices, SPI and serial loopback.
// Its behaviour is documented key by key in README.md beside this file.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "zk/raspiperipheral_board.h"

namespace zk::peripheral::sim {

class SimGpio : public GpioBank {
public:
    explicit SimGpio(const SimBoardConfig& config);
    bool request(uint32_t pin, bool output) override;
    bool read(uint32_t pin, uint8_t* level) override;
    bool write(uint32_t pin, bool high) override;
    bool release(uint32_t pin) override;

private:
    enum class Mode { Unused, Input, Output };
    struct Pin {
        Mode mode = Mode::Unused;
        bool driven = false;
        int partner = -1;  // the pin wired to this one, -1 when none
    };
    std::vector<Pin> _pins;
};

// A device with 256 byte registers and a register pointer that moves on with every byte.
struct RegisterFile {
    std::array<uint8_t, 256> registers{};
    uint8_t pointer = 0;
};

// A serial line whose transmitted bytes come back to its receive side.
struct SerialLine {
    std::deque<uint8_t> pending;
    uint32_t capacity = 0;
};

class SimBoard : public Board {
public:
    explicit SimBoard(const SimBoardConfig& config);
    GpioBank& gpio() override { return _gpio; }
    std::unique_ptr<I2cBus> openI2c(uint32_t bus) override;
    std::unique_ptr<SpiDevice> openSpi(uint32_t bus, uint8_t chipSelect, bool activeLow) override;
    std::unique_ptr<SerialPort> openSerial(const std::string& device) override;

private:
    SimBoardConfig _config;
    SimGpio _gpio;
    // Devices keyed by (bus, address); they outlive every handle, which the library closes first.
    std::map<std::pair<uint32_t, uint16_t>, RegisterFile> _i2cDevices;
    std::map<std::string, SerialLine> _serialLines;
};

std::unique_ptr<I2cBus> makeSimI2cBus(
    uint32_t bus, std::map<std::pair<uint32_t, uint16_t>, RegisterFile>* devices);
std::unique_ptr<SpiDevice> makeSimSpiDevice(uint8_t chipSelect, bool activeLow);
std::unique_ptr<SerialPort> makeSimSerialPort(SerialLine* line);

}  // namespace zk::peripheral::sim
