// What a board backend supplies behind the driver operations. The operations of
// zk/raspiperipheral.h check their arguments (bus rules, handles) and then call these hooks, so a
// backend only does the device work and may assume valid, already-checked arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zk/raspiperipheral.h"

namespace zk::peripheral {

class GpioBank {
public:
    virtual ~GpioBank() = default;
    // Requests (or re-requests) `pin` as output (driven low) or input; false when it cannot.
    virtual bool request(uint32_t pin, bool output) = 0;
    // The level of an open pin; false when it is not open or cannot be read.
    virtual bool read(uint32_t pin, uint8_t* level) = 0;
    // Drives an open output; false otherwise.
    virtual bool write(uint32_t pin, bool high) = 0;
    // Releases an open pin; false when it was not open.
    virtual bool release(uint32_t pin) = 0;
};

class I2cBus {
public:
    virtual ~I2cBus() = default;
    // `repeatedStart`: hold the write for a combined transfer with the next read (see the
    // contract).
    virtual ZK_I2C_Status_Type write(uint16_t address, const uint8_t* data, uint32_t length,
                                     bool repeatedStart) = 0;
    virtual ZK_I2C_Status_Type read(uint16_t address, uint8_t* data, uint32_t length) = 0;
};

// A device on an SPI bus, behind one chip select.
class SpiDevice {
public:
    virtual ~SpiDevice() = default;
    virtual ZK_SPI_Status_Type setFormat(uint8_t bitsPerWord, uint8_t mode, bool lsbFirst) = 0;
    virtual ZK_SPI_Status_Type setSpeed(uint32_t hz) = 0;
    virtual ZK_SPI_Status_Type selectChip(uint8_t chipSelect, bool activeLow) = 0;
    // length > 0.
    virtual ZK_SPI_Status_Type transfer(const uint8_t* out, uint8_t* in, uint32_t length) = 0;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual ZK_SCI_Status_Type setFlowControl(bool rtsCts) = 0;
    // `baud` is one of the standard rates (bus_rules.h).
    virtual ZK_SCI_Status_Type setBaudrate(uint32_t baud) = 0;
    // dataBits 5-8, parity 0-2, stopBits 1 or 2.
    virtual ZK_SCI_Status_Type setFrameFormat(uint8_t dataBits, uint8_t parity,
                                              uint8_t stopBits) = 0;
    // Receives up to `length` bytes within the receive bound; *received gets the count. Returns
    // ZK_SCI_BUS_ERROR only when the port failed.
    virtual ZK_SCI_Status_Type receive(uint8_t* buffer, uint32_t length, uint32_t* received) = 0;
    virtual ZK_SCI_Status_Type transmit(const uint8_t* buffer, uint32_t length) = 0;
    virtual ZK_SCI_Status_Type lineStatus() = 0;
    virtual ZK_SCI_Status_Type sendBreak() = 0;
};

class Board {
public:
    virtual ~Board() = default;
    virtual GpioBank& gpio() = 0;
    // Null when the board lacks the bus or its device cannot be opened.
    virtual std::unique_ptr<I2cBus> openI2c(uint32_t bus) = 0;
    virtual std::unique_ptr<SpiDevice> openSpi(uint32_t bus, uint8_t chipSelect,
                                               bool activeLow) = 0;
    // `device` is an absolute device name that passed the serial naming rules.
    virtual std::unique_ptr<SerialPort> openSerial(const std::string& device) = 0;
};

// The board in use; chosen on first use (see zk/raspiperipheral_board.h). Called with the
// library's lock held, so a board swap cannot happen under a running operation.
Board& currentBoard();

}  // namespace zk::peripheral
