// Rules of the Raspberry Pi's buses that hold for every backend, so the simulated board refuses
// exactly what the real one does.
#pragma once

#include <cstdint>
#include <string>

namespace zk::peripheral {

// I2C clocks from 1 Hz up to high-speed mode's 3.4 MHz.
bool isValidI2cSpeed(uint32_t hz);
// 7-bit addresses, and 10-bit ones up to 1023.
bool isValidI2cAddress(uint16_t address);

// The chip-select index of GPIO `pin` on SPI bus `bus`, or -1 when the pin is no chip select of it.
int spiChipSelectOfPin(uint32_t bus, uint32_t pin);
bool isValidSpiFormat(uint8_t bitsPerWord, uint8_t mode);

// The rates a UART of the board can be set to (the termios rates from 50 to 4000000 baud).
bool isStandardBaudrate(uint32_t baud);
// 5-8 data bits, parity none/even/odd (0-2), stop bits given as the contract's codes: only
// 1 (code 1) and 2 (code 3) can be made. On success *stopBitCount is 1 or 2.
bool isValidFrameFormat(uint8_t dataBits, uint8_t parity, uint8_t stopBitsCode,
                        uint8_t* stopBitCount);
// Terminal devices only, so a peer cannot make the board open any other file.
bool isAllowedSerialDevice(const std::string& device);
// The device of serial module N: "/dev/serialN".
std::string serialModuleDevice(uint8_t module);
// How long a receive or transmit of `length` bytes may wait at `baud`: 100 ms plus the line time
// of the bytes (10 bits each), at most 10 s.
uint32_t serialWaitMilliseconds(uint32_t baud, uint32_t length);

}  // namespace zk::peripheral
