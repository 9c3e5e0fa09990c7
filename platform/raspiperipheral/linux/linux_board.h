// The real buses of a Raspberry Pi: GPIO through libgpiod, I2C through i2c-dev, SPI through
// spidev and serial ports through termios. Device files are found through zk::systemPath.
#pragma once

#include <memory>
#include <string>

#include "backend.h"

namespace zk::peripheral::linux_board {

std::unique_ptr<GpioBank> makeGpioBank();
std::unique_ptr<I2cBus> openI2cBus(uint32_t bus);
std::unique_ptr<SpiDevice> openSpiDevice(uint32_t bus, uint8_t chipSelect, bool activeLow);
std::unique_ptr<SerialPort> openSerialPort(const std::string& device);

}  // namespace zk::peripheral::linux_board
