// The linux backend: one board object that opens the real devices on demand.
#include "linux/linux_board.h"

#include "open_handles.h"

namespace zk::peripheral {
namespace linux_board {
namespace {

class LinuxBoard : public Board {
public:
    LinuxBoard() : _gpio(makeGpioBank()) {}
    GpioBank& gpio() override { return *_gpio; }
    std::unique_ptr<I2cBus> openI2c(uint32_t bus) override { return openI2cBus(bus); }
    std::unique_ptr<SpiDevice> openSpi(uint32_t bus, uint8_t chipSelect, bool activeLow) override {
        return openSpiDevice(bus, chipSelect, activeLow);
    }
    std::unique_ptr<SerialPort> openSerial(const std::string& device) override {
        return openSerialPort(device);
    }

private:
    std::unique_ptr<GpioBank> _gpio;
};

}  // namespace
}  // namespace linux_board

std::unique_ptr<Board> makeLinuxBoard() {
    return std::make_unique<linux_board::LinuxBoard>();
}

}  // namespace zk::peripheral
