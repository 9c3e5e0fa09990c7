// The simulated board: which buses, devices and ports exist.
#include "sim/sim_board.h"

#include <algorithm>

#include "open_handles.h"

namespace zk::peripheral {
namespace sim {
namespace {

bool contains(const std::vector<uint32_t>& list, uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Each configured device gets a zeroed register file. A device listed twice shares one entry.
SimBoard::SimBoard(const SimBoardConfig& config) : _config(config), _gpio(config) {
    for (const auto& device : config.i2cDevices) {
        _i2cDevices[device];
    }
    for (const std::string& port : config.serialPorts) {
        // Each configured port gets its own line, all with the same buffer capacity.
        _serialLines[port].capacity = config.serialBufferBytes;
    }
}

// Every bus opened here points into the same device map. Two handles on one bus therefore see and
// change the same registers.
std::unique_ptr<I2cBus> SimBoard::openI2c(uint32_t bus) {
    if (!contains(_config.i2cBuses, bus)) {
        return nullptr;
    }
    return makeSimI2cBus(bus, &_i2cDevices);
}

std::unique_ptr<SpiDevice> SimBoard::openSpi(uint32_t bus, uint8_t chipSelect, bool activeLow) {
    if (!contains(_config.spiBuses, bus)) {
        return nullptr;
    }
    return makeSimSpiDevice(chipSelect, activeLow);
}

// Only port names from the configuration open. Opening a port clears whatever was still pending on
// its line.
std::unique_ptr<SerialPort> SimBoard::openSerial(const std::string& device) {
    const auto line = _serialLines.find(device);
    if (line == _serialLines.end()) {
        return nullptr;
    }
    return makeSimSerialPort(&line->second);
}

}  // namespace sim

std::unique_ptr<Board> makeSimBoard(const SimBoardConfig& config) {
    return std::make_unique<sim::SimBoard>(config);
}

}  // namespace zk::peripheral
