// The friendly forms: choosing the family's builder, and reading answers back into sentences.
#include "zk/host/PeripheralCommands.h"

#include <cstdio>

#include "FamilyBuilders.h"
#include "zk/io_packet_text.h"

namespace zk::host {
namespace {

using Family = PeripheralCommand::Family;
using Reading = PeripheralCommand::Reading;

// The quoted text is added only when every byte is printable ASCII, 0x20 to 0x7E. For example, 48
// 69 becomes "48 69 \"Hi\"". An empty input counts as printable and yields a pair of empty quotes.
std::string withPrintable(const io::Bytes& bytes) {
    std::string text = readableHex(bytes);
    bool printable = true;
    for (uint8_t b : bytes) {
        printable = printable && b >= 0x20 && b < 0x7F;
    }
    if (printable) {
        text += " \"" + std::string(bytes.begin(), bytes.end()) + "\"";
    }
    return text;
}

// Serial statuses are flags and may come several at once.
std::string serialFlags(uint8_t status) {
    static const std::pair<uint8_t, const char*> kFlags[] = {
        {1, "receiver busy"},
        {2, "transmitter busy"},
        {4, "parity error"},
        {8, "frame error"},
        {16, "bus error (port not open or refused)"},
        {32, "data not available"}};
    std::string text;
    // known collects every bit that matched a name, so any other bits are still reported. For
    // example, 0x44 gives "parity error, unknown flags". A status of 0 yields an empty string, but
    // statusText handles 0 before calling this.
    uint8_t known = 0;
    for (const auto& [bit, name] : kFlags) {
        if (status & bit) {
            text += (text.empty() ? "" : ", ") + std::string(name);
            known |= bit;
        }
    }
    if (status & ~known) {
        text += (text.empty() ? "" : ", ") + std::string("unknown flags");
    }
    return text;
}

Outcome failed(const std::string& text) {
    return Outcome{false, text};
}

}  // namespace

const char* const kPeripheralUsage =
    "  pin mode PIN in|out            pin write PIN 0|1          pin read PIN\n"
    "  pin release PIN                pin reset\n"
    "  pwm start PIN HZ DUTY%         pwm duty PIN DUTY%         pwm freq PIN HZ\n"
    "  pwm state PIN                  pwm stop PIN               pwm release PIN    pwm reset\n"
    "  i2c scan BUS                   i2c open BUS [HZ]          i2c speed BUS HZ   i2c close BUS\n"
    "  i2c write BUS ADDR HEX         i2c read BUS ADDR COUNT\n"
    "  i2c writereg BUS ADDR REG HEX  i2c readreg BUS ADDR REG COUNT\n"
    "  spi open BUS [mode=0-3] [hz=N] [bits=N] [cs=PIN] [lsb]\n"
    "  spi format BUS [mode=0-3] [bits=N] [lsb]    spi speed BUS HZ\n"
    "  spi transfer BUS [cs=PIN] HEX               spi close BUS [cs=PIN]\n"
    "  serial open DEVICE [index=0-9] [rx=PIN] [tx=PIN]\n"
    "  serial baud INDEX BAUD         serial format INDEX 5-8 none|even|odd 0.5|1|1.5|2\n"
    "  serial flow INDEX none|rtscts [rts=PIN] [cts=PIN]\n"
    "  serial write INDEX HEX         serial read INDEX COUNT    serial status INDEX\n"
    "  serial break INDEX             serial close INDEX\n"
    "  Numbers are decimal or 0x-hexadecimal; HEX is bytes such as 01a2ff or \"01 a2 ff\".\n";

// Writes two uppercase hex digits per byte, separated by single spaces, with no trailing space. An
// empty input gives an empty string. The 4-byte buffer holds two digits and the terminator.
std::string readableHex(const io::Bytes& bytes) {
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        snprintf(byte, sizeof byte, "%02X", b);
        text += (text.empty() ? "" : " ") + std::string(byte);
    }
    return text;
}

bool isPeripheralFamily(const std::string& word) {
    return word == "pin" || word == "pwm" || word == "i2c" || word == "spi" || word == "serial";
}

// Only the family, the description and the request id are set here. Each builder fills in the
// data, the reading, done and expectedBytes.
PeripheralCommand startCommand(Family family, uint16_t requestId, std::string what) {
    PeripheralCommand command;
    command.family = family;
    command.what = std::move(what);
    command.request.requestId = requestId;
    return command;
}

void unknownVerb(const std::string& family, const std::string& verb, const char* verbs) {
    // unknownVerb is declared noreturn, so usageError must not return to this point.
    usageError(family + ": unknown command '" + verb + "' (" + verbs + ")");
}

PeripheralCommand buildPeripheralCommand(const std::vector<std::string>& words) {
    // The emptiness test comes first so that words[0] is only read when it exists.
    if (words.empty() || !isPeripheralFamily(words[0])) {
        usageError("not a pin, pwm, i2c, spi or serial command");
    }
    // The reader starts at index 1, past the family word, so the first word it hands out is the
    // verb.
    CommandWords reader(words, 1);
    const std::string verb = reader.next("command");
    const std::string& family = words[0];
    if (family == "pin")
        return buildPinCommand(reader, verb);
    if (family == "pwm")
        return buildPwmCommand(reader, verb);
    if (family == "i2c")
        return buildI2cCommand(reader, verb);
    if (family == "spi")
        return buildSpiCommand(reader, verb);
    // isPeripheralFamily has already been checked, so only "serial" can reach this line.
    return buildSerialCommand(reader, verb);
}

// A status of 0 is success in every family. I2C and SPI codes are matched as single values, so a
// combination such as 3 reads as "unknown status". Serial statuses are decoded as a set of flags.
std::string statusText(Family family, uint8_t status) {
    if (status == 0) {
        return "success";
    }
    switch (family) {
        case Family::Pin:
        case Family::Pwm:
            return status == 1 ? "pin not open, or refused by the board" : "unknown status";
        case Family::I2c:
            switch (status) {
                case 1:
                    return "bus busy";
                case 2:
                    return "arbitration lost";
                case 4:
                    return "no acknowledge (bus not open, reserved address, or no device)";
                case 8:
                    return "bus error";
                case 16:
                    return "bus not in use";
                default:
                    return "unknown status";
            }
        case Family::Spi:
            switch (status) {
                case 1:
                    return "bus busy";
                case 2:
                    return "bus error (bus not open, or refused by the board)";
                case 4:
                    return "bus not in use";
                case 8:
                    return "bus not available";
                default:
                    return "unknown status";
            }
        case Family::Serial:
            return serialFlags(status);
    }
    // This is reached only if family holds a value outside the listed enumerators.
    return "unknown status";
}

Outcome describeOutcome(const PeripheralCommand& command, const io::Response& response) {
    // A different request id means the answer belongs to some other packet, so the whole packet is
    // described instead of being read as this command's result.
    if (response.requestId != command.request.requestId) {
        return failed(command.what + ": the board relayed another packet instead of the answer: " +
                      io::describeResponse(response));
    }
    // Bit 0x02 of isRawRead is treated as "request not served", and it is checked before the
    // status or data are looked at.
    if (response.isRawRead & 0x02) {
        return failed(command.what + ": not served by this board");
    }
    const io::Bytes& data = response.data;
    const std::string statusWords = "status " + std::to_string(response.status) + " (" +
                                    statusText(command.family, response.status) + ")";
    // The line status is handled before the general status test, because a nonzero status is a
    // normal result for this reading.
    if (command.reading == Reading::LineStatus) {
        // The line status is both the status byte and the one data byte; a port that is not
        // open answers a bus error and no data.
        if (data.size() != 1) {
            return failed(command.what + " failed: " + statusWords);
        }
        return Outcome{true,
                       command.done + ": " +
                           (data[0] == 0 ? std::string("data waiting") : serialFlags(data[0]))};
    }
    // For every other reading, a nonzero status is a failure. For a byte read, any data that did
    // arrive is still shown.
    if (response.status != 0) {
        std::string text = command.what + " failed: " + statusWords;
        if (command.reading == Reading::Bytes && !data.empty()) {
            text += "; data " + readableHex(data);
        }
        return failed(text);
    }
    // Builds the failure text for a data length that does not fit the reading. For example,
    // "answer has 2 data bytes, expected 1".
    const auto wrongLength = [&](std::size_t expected) {
        return failed(command.what + ": answer has " + std::to_string(data.size()) +
                      " data bytes, expected " + std::to_string(expected));
    };
    switch (command.reading) {
        case Reading::None:
            if (!data.empty())
                return wrongLength(0);
            return Outcome{true, command.done};
        case Reading::Level:
            if (data.size() != 1)
                return wrongLength(1);
            // A level must be exactly 0 or 1. Any other byte is reported rather than shown as
            // high.
            if (data[0] > 1) {
                return failed(command.what + ": level " + std::to_string(data[0]) +
                              " is not 0 or 1");
            }
            return Outcome{true, command.done + (data[0] ? " 1 (high)" : " 0 (low)")};
        case Reading::PwmState:
            if (data.size() != 1)
                return wrongLength(1);
            return Outcome{true, command.done + " " + std::to_string(data[0])};
        case Reading::Addresses: {
            if (data.empty()) {
                return Outcome{true, command.done + ": no devices"};
            }
            std::string text = command.done + ": devices at";
            char address[8];
            // Each data byte is one responding address. For example, bytes 3C 68 give "i2c bus 0:
            // devices at 0x3C 0x68".
            for (uint8_t a : data) {
                snprintf(address, sizeof address, " 0x%02X", a);
                text += address;
            }
            return Outcome{true, text};
        }
        case Reading::Bytes:
            // The length must equal the requested count exactly, so a short or long read fails.
            if (data.size() != command.expectedBytes)
                return wrongLength(command.expectedBytes);
            return Outcome{true, command.done + " " + withPrintable(data)};
        case Reading::LineStatus:
            // Line status answers have already returned above, so this case only falls through to
            // the generic failure.
            break;
    }
    return failed(command.what + ": unreadable answer");
}

}  // namespace zk::host
