// Simulated I2C: every device is a register file. A write of [register, bytes...] stores the bytes
// from that register on; a write of [register] alone moves the pointer, and reads continue from it.
#include "sim/sim_board.h"

namespace zk::peripheral::sim {
namespace {

using DeviceMap = std::map<std::pair<uint32_t, uint16_t>, RegisterFile>;

class SimI2cBus : public I2cBus {
public:
    SimI2cBus(uint32_t bus, DeviceMap* devices) : _bus(bus), _devices(devices) {}

    // The simulated device answers at once, so a held write needs no holding: storing it now is
    // what the combined transfer would have done.
    ZK_I2C_Status_Type write(uint16_t address, const uint8_t* data, uint32_t length,
                             bool) override {
        RegisterFile* device = find(address);
        if (device == nullptr) {
            return ZK_I2C_NO_ACKNOWLEDGE;
        }
        if (length == 0) {
            return ZK_I2C_SUCCESS;
        }
        device->pointer = data[0];
        for (uint32_t i = 1; i < length; ++i) {
            device->registers[device->pointer++] = data[i];
        }
        return ZK_I2C_SUCCESS;
    }

    ZK_I2C_Status_Type read(uint16_t address, uint8_t* data, uint32_t length) override {
        RegisterFile* device = find(address);
        if (device == nullptr) {
            return ZK_I2C_NO_ACKNOWLEDGE;
        }
        for (uint32_t i = 0; i < length; ++i) {
            data[i] = device->registers[device->pointer++];
        }
        return ZK_I2C_SUCCESS;
    }

private:
    RegisterFile* find(uint16_t address) {
        const auto it = _devices->find({_bus, address});
        return it == _devices->end() ? nullptr : &it->second;
    }

    uint32_t _bus;
    DeviceMap* _devices;
};

}  // namespace

std::unique_ptr<I2cBus> makeSimI2cBus(uint32_t bus, DeviceMap* devices) {
    return std::make_unique<SimI2cBus>(bus, devices);
}

}  // namespace zk::peripheral::sim
