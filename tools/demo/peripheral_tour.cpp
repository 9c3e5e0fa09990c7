// The standard peripherals of the simulated board: its pins 20 and 21 are wired together, bus 1
// carries I2C devices at 0x1D and 0x68, the SPI buses and serial ports loop back, and PWM runs
// through the pigpio commands (stand-ins off a Raspberry Pi).
#include <cstdio>
#include <string>

#include "io_tour.h"

namespace zk::demo {
namespace {

// Request ids of the standard peripherals used here.
enum : uint16_t {
    // The values must match the request ids the server uses; gaps are ids this tour does not send.
    kConfigurePin = 0,
    kWritePin = 1,
    kReadPin = 2,
    kUnconfigurePin = 3,
    kScanI2c = 6,
    kOpenI2c = 7,
    kRegisterRead = 10,
    kRegisterWrite = 11,
    kCloseI2c = 12,
    kConfigurePwm = 27,
    kSetDuty = 29,
    kStopPwm = 35,
    kUnconfigurePwm = 36,
    kOpenSpi = 39,
    kWriteReadSpi = 42,
    kCloseSpi = 43,
    kOpenSci = 48,
    kSetBaud = 50,
    kSetFrame = 51,
    kSciReceive = 52,
    kSciTransmit = 53,
    kSciStatus = 54,
    kSciClose = 56,
    kWriteReadSpiChunked = 62,
};

// Wraps the tour so each step checks the answer's status and, where asked, its data.
class Steps {
public:
    explicit Steps(IoTour& tour) : _tour(tour) {}

    // One request; an answer with another status counts as a failed step.
    std::optional<io::Response> run(const std::string& what, uint16_t id, const io::Bytes& data,
                                    uint8_t expectedStatus = 0) {
        io::Request request;
        request.requestId = id;
        request.data = data;
        auto r = _tour.step(what, request);
        // A wrong status counts as a failure, but the answer is still returned so expectData can
        // check its data as well.
        if (r && r->status != expectedStatus) {
            _tour.fail("expected status " + std::to_string(expectedStatus));
        }
        return r;
    }

    // Checks the data of an answer and says what it means.
    void expectData(const std::optional<io::Response>& r, const io::Bytes& expected,
                    const std::string& meaning) {
        // A missing answer was already counted by step, so nothing more is reported.
        if (!r) {
            return;
        }
        if (r->data != expected) {
            _tour.fail("expected data " + io::toHex(expected));
            return;
        }
        printf("   = %s\n", meaning.c_str());
    }

private:
    IoTour& _tour;
};

// Builds request data by appending fields in call order with the io helpers; each setter returns
// *this for chaining, and the conversion lets a temporary Fields stand in for Bytes until run has
// copied it into the request.
class Fields {
public:
    Fields& u8(uint8_t v) { return io::appendU8(_bytes, v), *this; }
    Fields& u16(uint16_t v) { return io::appendU16(_bytes, v), *this; }
    Fields& u32(uint32_t v) { return io::appendU32(_bytes, v), *this; }
    Fields& f32(float v) { return io::appendF32(_bytes, v), *this; }
    Fields& raw(const io::Bytes& b) {
        return _bytes.insert(_bytes.end(), b.begin(), b.end()), *this;
    }
    Fields& text(const std::string& s) { return raw(io::Bytes(s.begin(), s.end())); }
    operator const io::Bytes&() const { return _bytes; }

private:
    io::Bytes _bytes;
};

void pins(Steps& s) {
    printf("== pins: GPIO 20 drives GPIO 21 through a wire\n");
    // Pins 20 and 21 are wired together, so the level 20 drives is the level 21 reads.
    s.run("GPIO 20 as output", kConfigurePin, Fields().u32(20).u8(1));
    s.run("GPIO 21 as input", kConfigurePin, Fields().u32(21).u8(0));
    s.run("drive GPIO 20 high", kWritePin, Fields().u32(20).u8(1));
    s.expectData(s.run("read GPIO 21", kReadPin, Fields().u32(21)), {1}, "GPIO 21 is high");
    s.run("drive GPIO 20 low", kWritePin, Fields().u32(20).u8(0));
    s.expectData(s.run("read GPIO 21", kReadPin, Fields().u32(21)), {0}, "GPIO 21 is low");
    // A pin never configured must be refused with status 1, and the answer must carry a single 0.
    s.expectData(s.run("read GPIO 7, never configured", kReadPin, Fields().u32(7), 1), {0},
                 "refused: the pin is not open");
    s.run("release GPIO 20", kUnconfigurePin, Fields().u32(20));
    s.run("release GPIO 21", kUnconfigurePin, Fields().u32(21));
}

void pwm(Steps& s) {
    printf("== PWM on GPIO 18 through the pigpio daemon\n");
    s.run("GPIO 18 at 1 kHz, duty 0.25", kConfigurePwm, Fields().u32(18).f32(1000.0f).f32(0.25f));
    s.run("duty 75 %", kSetDuty, Fields().u32(18).f32(75.0f));
    s.run("stop (duty 0)", kStopPwm, Fields().u32(18));
    s.run("release GPIO 18", kUnconfigurePwm, Fields().u32(18));
}

void i2c(Steps& s) {
    printf("== I2C bus 1\n");
    // The answer must list exactly the two simulated devices.
    s.expectData(s.run("scan bus 1 (7-bit addresses)", kScanI2c, Fields().u8(1).u8(1)),
                 {0x1D, 0x68}, "devices answer at 0x1D and 0x68");
    s.run("open bus 1 at 400 kHz", kOpenI2c, Fields().u8(1).u32(400000));
    // The length 3 counts the register byte 0x10 together with the two data bytes after it.
    s.run("write \"ZK\" to 0x68 from register 0x10", kRegisterWrite,
          Fields().u8(1).u16(0x68).u32(3).raw({0x10, 'Z', 'K'}));
    // The read gives the register in its own byte field and asks for 2 bytes, expecting back what
    // the write stored.
    s.expectData(s.run("read 2 bytes of 0x68 from register 0x10", kRegisterRead,
                       Fields().u8(1).u16(0x68).u8(0x10).u32(2)),
                 {'Z', 'K'}, "the device kept what was written");
    // A missing device must give status 4.
    s.run("read from 0x50, where no device answers", kRegisterRead,
          Fields().u8(1).u16(0x50).u8(0).u32(2), 4);
    s.run("close bus 1", kCloseI2c, Fields().u8(1));
}

void spi(Steps& s) {
    printf("== SPI bus 0, chip select CE0 (GPIO 8), MISO looped to MOSI\n");
    // The first five of these bytes are sent again when the bus is closed.
    s.run("open bus 0: 8 bits, mode 0, MSB first, 1 MHz", kOpenSpi,
          Fields().raw({0, 10, 9, 11, 8, 1, 1, 8, 0, 1}).u32(1000000));
    // The length 4 matches the four payload bytes; with MISO looped to MOSI the answer equals what
    // was sent.
    s.expectData(s.run("transfer 9F 01 02 03", kWriteReadSpi,
                       Fields().u8(0).u8(8).u8(1).u32(4).raw({0x9F, 1, 2, 3})),
                 {0x9F, 1, 2, 3}, "full duplex: the bytes sent came back");
    // Five bytes: four to transfer plus a final chunk-length byte of 2; the answer echoes the four
    // and gives 0 in place of that byte.
    s.expectData(s.run("transfer in chunks of 2 (last byte)", kWriteReadSpiChunked,
                       Fields().u8(0).u8(8).u8(1).u32(5).raw({0xA1, 0xA2, 0xA3, 0xA4, 2})),
                 {0xA1, 0xA2, 0xA3, 0xA4, 0}, "two chunks; the chunk-length byte answers 0");
    s.run("close bus 0", kCloseSpi, Fields().raw({0, 10, 9, 11, 8}));
}

void serial(Steps& s) {
    printf("== serial port /dev/serial0, transmit looped to receive\n");
    // The later serial steps address this port as module 0.
    s.run("open /dev/serial0 as module 0", kOpenSci,
          Fields().u8(1).u32(15).u32(14).u8(0).text("/dev/serial0").u8(0));
    s.run("115200 baud", kSetBaud, Fields().u32(0).u32(115200));
    s.run("8 data bits, no parity, 1 stop bit", kSetFrame, Fields().u32(0).u8(8).u8(0).u8(1));
    // With nothing received yet, both the status and the single data byte must be 32.
    s.expectData(s.run("line status", kSciStatus, Fields().u32(0), 32), {32},
                 "no data waiting (32)");
    // The length 8 is the byte count of "hello pi".
    s.run("transmit \"hello pi\"", kSciTransmit, Fields().u32(0).u32(8).text("hello pi"));
    s.expectData(s.run("receive 8 bytes", kSciReceive, Fields().u32(0).u32(8)),
                 io::Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'p', 'i'}, "the line carried it back");
    s.run("close module 0", kSciClose, Fields().u32(0));
}

}  // namespace

// The sections run in a fixed order and each releases what it opened; the result is always 0, with
// failures counted in the tour.
int peripheralTour(IoTour& tour) {
    Steps steps(tour);
    pins(steps);
    pwm(steps);
    i2c(steps);
    spi(steps);
    serial(steps);
    return 0;
}

}  // namespace zk::demo
