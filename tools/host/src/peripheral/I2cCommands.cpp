// Friendly forms of the I2C requests: the board is always bus master, addresses are 7-bit.
#include <cstdio>

#include "FamilyBuilders.h"
#include "IO_requestIds.h"

namespace zk::host {
namespace {

using Family = PeripheralCommand::Family;
using Reading = PeripheralCommand::Reading;

// This speed is used when "i2c open" is given no HZ.
constexpr uint32_t kDefaultHz = 100000;
constexpr uint32_t kMaxHz = 3400000;  // high-speed mode, the fastest the bus defines

// Formats the value as "0x" and at least two uppercase hex digits, so 10 becomes "0x0A". Eight
// characters are enough for any 7-bit address or 8-bit register.
std::string hexAddress(uint32_t address) {
    char text[8];
    snprintf(text, sizeof text, "0x%02X", address);
    return text;
}

}  // namespace

PeripheralCommand buildI2cCommand(CommandWords& words, const std::string& verb) {
    const char* verbs = "scan, open, speed, write, read, writereg, readreg, close";
    // unknownVerb is declared noreturn, so past this chain id always holds one of the request ids.
    uint16_t id = 0;
    if (verb == "scan")
        id = SCANI2CBUS;
    else if (verb == "open")
        id = OPENI2CBUS;
    else if (verb == "speed")
        id = SETI2CBUSSPEED;
    else if (verb == "write")
        id = RAWI2CWRITE;
    else if (verb == "read")
        id = RAWI2CREAD;
    else if (verb == "writereg")
        id = REGISTERI2CWRITE;
    else if (verb == "readreg")
        id = REGISTERI2CREAD;
    else if (verb == "close")
        id = CLOSEI2CBUS;
    else
        unknownVerb("i2c", verb, verbs);

    // The bus number is range-checked before anything is built. With kI2cBusCount of 2, only 0 and
    // 1 pass.
    const uint32_t bus = words.number("BUS", 0, kI2cBusCount - 1);
    const std::string busName = "i2c bus " + std::to_string(bus);
    PeripheralCommand command = startCommand(Family::I2c, id, busName + " " + verb);
    io::Bytes& data = command.request.data;
    // Every I2C request starts with the bus byte, and each verb appends its own fields after it.
    io::appendU8(data, static_cast<uint8_t>(bus));

    if (verb == "scan") {
        io::appendU8(data, 1);  // 7-bit addressing; the board probes nothing for 10-bit
        command.reading = Reading::Addresses;
        command.done = busName;
    } else if (verb == "open" || verb == "speed") {
        // Only "open" may leave out HZ and fall back to the default. "speed" always requires it.
        const uint32_t hz =
            (verb == "open" && words.atEnd()) ? kDefaultHz : words.number("HZ", 1, kMaxHz);
        io::appendU32(data, hz);
        command.done =
            busName + (verb == "open" ? " open at " : " runs at ") + std::to_string(hz) + " Hz";
    } else if (verb == "close") {
        command.done = busName + " closed";
    } else {
        const uint32_t address = words.number("ADDRESS", 0, 0x7F);
        // The address is limited to 0x7F but is sent in a 16-bit field.
        io::appendU16(data, static_cast<uint16_t>(address));
        const std::string device = busName + " device " + hexAddress(address);
        const bool registered = verb == "writereg" || verb == "readreg";
        const uint32_t reg = registered ? words.number("REGISTER", 0, 0xFF) : 0;
        const std::string where = registered ? device + " register " + hexAddress(reg) : device;
        if (verb == "write" || verb == "writereg") {
            const io::Bytes bytes = words.hexBytes("BYTES");
            // A register write is a raw write whose first byte names the register.
            io::appendU32(data, static_cast<uint32_t>(bytes.size() + (registered ? 1 : 0)));
            if (registered) {
                io::appendU8(data, static_cast<uint8_t>(reg));
            }
            data.insert(data.end(), bytes.begin(), bytes.end());
            command.done = where + ": wrote " + readableHex(bytes);
        } else {
            // A register read sends the bus, the address, the register and then the count.
            if (registered) {
                io::appendU8(data, static_cast<uint8_t>(reg));
            }
            const uint32_t count = words.number("COUNT", 1, kMaxReadCount);
            io::appendU32(data, count);
            command.reading = Reading::Bytes;
            // expectedBytes lets describeOutcome reject an answer whose length differs from the
            // requested count.
            command.expectedBytes = count;
            command.done = where + ": read";
        }
    }
    // Any words left over after the last expected field are refused here.
    words.expectEnd();
    return command;
}

}  // namespace zk::host
