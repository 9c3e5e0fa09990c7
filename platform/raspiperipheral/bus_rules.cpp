// Bus rules shared by the backends.
#include "bus_rules.h"

#include <algorithm>
#include <iterator>

namespace zk::peripheral {
namespace {

// Searched linearly; a rate not listed, such as 14400, is refused.
constexpr uint32_t kStandardBaudrates[] = {
    50,     75,     110,     134,     150,     200,     300,     600,     1200,    1800,
    2400,   4800,   9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

// Chip selects per bus, by index: SPI0 CE0/CE1, SPI1 CE0/CE1/CE2.
constexpr uint8_t kSpi0ChipSelects[] = {8, 7};
// A pin's position in its array is its CE number: pin 17 on bus 1 gives 1 (CE1).
constexpr uint8_t kSpi1ChipSelects[] = {18, 17, 16};

constexpr const char* kSerialDevicePrefixes[] = {"/dev/tty", "/dev/serial", "/dev/pts/",
                                                 "/dev/rfcomm"};

}  // namespace

bool isValidI2cSpeed(uint32_t hz) {
    return hz >= 1 && hz <= 3400000;
}

bool isValidI2cAddress(uint16_t address) {
    // Values up to 127 pass as 7-bit addresses and 128 to 1023 as 10-bit ones; 1024 and above are
    // refused.
    return address <= 1023;
}

int spiChipSelectOfPin(uint32_t bus, uint32_t pin) {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    if (bus == 0) {
        begin = std::begin(kSpi0ChipSelects);
        end = std::end(kSpi0ChipSelects);
    } else if (bus == 1) {
        begin = std::begin(kSpi1ChipSelects);
        end = std::end(kSpi1ChipSelects);
    } else {
        // Buses other than 0 and 1 have no chip selects, so every pin on them gives -1.
        return -1;
    }
    const uint8_t* found = std::find(begin, end, pin);
    return found == end ? -1 : static_cast<int>(found - begin);
}

bool isValidSpiFormat(uint8_t bitsPerWord, uint8_t mode) {
    // Both 0 and 33 bits per word are refused, as is any mode above 3.
    return bitsPerWord >= 1 && bitsPerWord <= 32 && mode <= 3;
}

bool isStandardBaudrate(uint32_t baud) {
    return std::find(std::begin(kStandardBaudrates), std::end(kStandardBaudrates), baud) !=
           std::end(kStandardBaudrates);
}

bool isValidFrameFormat(uint8_t dataBits, uint8_t parity, uint8_t stopBitsCode,
                        uint8_t* stopBitCount) {
    if (dataBits < 5 || dataBits > 8 || parity > 2) {
        return false;
    }
    // The codes are those of ZK_SCI_StopBits_Type: 1 means one stop bit and 3 means two, while 0
    // (0.5) and 2 (1.5) fall through to false with *stopBitCount untouched.
    if (stopBitsCode == 1) {
        *stopBitCount = 1;
        return true;
    }
    if (stopBitsCode == 3) {
        *stopBitCount = 2;
        return true;
    }
    return false;
}

bool isAllowedSerialDevice(const std::string& device) {
    // Any "/.." is refused before the prefix test, so "/dev/tty/../etc/passwd" fails; an embedded
    // zero is refused because the name would be cut short once used as a C string.
    if (device.find("/..") != std::string::npos || device.find('\0') != std::string::npos) {
        return false;
    }
    for (const char* prefix : kSerialDevicePrefixes) {
        const std::string p(prefix);
        // The strict comparison needs at least one character after the prefix, so "/dev/tty" alone
        // is refused.
        if (device.size() > p.size() && device.compare(0, p.size(), p) == 0) {
            return true;
        }
    }
    return false;
}

std::string serialModuleDevice(uint8_t module) {
    // Module 0 gives "/dev/serial0"; the number is not checked against any limit.
    return "/dev/serial" + std::to_string(module);
}

uint32_t serialWaitMilliseconds(uint32_t baud, uint32_t length) {
    constexpr uint64_t kBaseMs = 100;
    constexpr uint64_t kMaxMs = 10000;
    // The line time is rounded up in 64 bits, so large lengths cannot overflow: 100 bytes at 9600
    // baud is (1000000 + 9599) / 9600 = 105 ms; a baud of 0 goes straight to the cap.
    const uint64_t lineMs = baud == 0 ? kMaxMs : (uint64_t{length} * 10 * 1000 + baud - 1) / baud;
    // With the 100 ms base, that example waits 205 ms; 10000 bytes at 50 baud would need 2000000
    // ms and is cut to 10000.
    return static_cast<uint32_t>(std::min(kMaxMs, kBaseMs + lineMs));
}

}  // namespace zk::peripheral
