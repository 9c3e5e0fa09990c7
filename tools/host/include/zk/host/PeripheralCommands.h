// Friendly forms of the board's IO requests: "pin read 21", "i2c scan 1", "spi transfer 0 01 02"
// become IO request packets, and the answers become sentences. The packets follow the IO server's
// request layouts for pins, PWM, I2C, SPI and serial ports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zk/io_packet_codec.h"

namespace zk::host {

struct PeripheralCommand {
    enum class Family { Pin, Pwm, I2c, Spi, Serial };
    // What the answer's data holds.
    enum class Reading {
        None,        // nothing
        Level,       // one byte, 0 or 1
        Addresses,   // one byte per responding I2C address
        Bytes,       // bytes read from a bus or port
        LineStatus,  // one byte of serial line-status flags
        PwmState,    // one byte, the PWM output state
    };

    Family family = Family::Pin;
    Reading reading = Reading::None;
    std::string what;  // the command in words, for messages: "pin 21 read"
    std::string done;  // what success means: "pin 20 is an output", "i2c bus 1 scanned"
    std::size_t expectedBytes = 0;  // for Reading::Bytes: how many the request asks for
    io::Request request;            // unique id left for the sender to set
};

// Whether `word` starts a friendly form ("pin", "pwm", "i2c", "spi", "serial").
bool isPeripheralFamily(const std::string& word);

// Builds the request for a friendly form, e.g. {"pin", "read", "21"}. Throws
// HostError(Failure::Usage) naming the word it cannot take.
PeripheralCommand buildPeripheralCommand(const std::vector<std::string>& words);

struct Outcome {
    bool ok = false;
    std::string text;  // one line for people
};

// Reads the board's answer to `command`: a non-zero status, a request the board does not serve,
// an answer to another request, or data of the wrong length are failures, told in words.
Outcome describeOutcome(const PeripheralCommand& command, const io::Response& response);

// The meaning of a status byte in a family's own codes ("no acknowledge", "bus error").
std::string statusText(PeripheralCommand::Family family, uint8_t status);

// The friendly forms, one per line, for --help.
extern const char* const kPeripheralUsage;

}  // namespace zk::host
