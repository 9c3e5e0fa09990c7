// Friendly forms of the serial-port requests. A port is opened by device name into one of the
// board's ten slots ("index"), and every later command names the slot.
#include "FamilyBuilders.h"
#include "IO_requestIds.h"

namespace zk::host {
namespace {

using Family = PeripheralCommand::Family;
using Reading = PeripheralCommand::Reading;

// UART0 on the header: TXD 14, RXD 15, and RTS 17 / CTS 16 for flow control.
constexpr uint32_t kRxPin = 15;
constexpr uint32_t kTxPin = 14;
constexpr uint32_t kRtsPin = 17;
constexpr uint32_t kCtsPin = 16;
// A device name may be 1 to 255 bytes long, so with its terminating zero it takes at most 256
// bytes of the open request.
constexpr std::size_t kMaxDeviceName = 255;

// An option the user gave is range-checked by CommandWords::numberValue against min..max, but the
// fallback is returned unchecked, so every default passed in must already lie in range.
uint32_t numberOption(const std::map<std::string, std::string>& options, const std::string& key,
                      uint32_t fallback, uint32_t min, uint32_t max) {
    const auto found = options.find(key);
    return found == options.end() ? fallback
                                  : CommandWords::numberValue(key, found->second, min, max);
}

// Lays out OPENSCIBUS as u8 1, u32 rx pin, u32 tx pin, u8 slot, the name bytes, then a zero byte.
// Unlike the other verbs, the slot comes after the pins and is one byte. Example: "serial open
// /dev/ttyS0 index=2" gives 1, 15, 14, 2, "/dev/ttyS0", 0 and reports "serial 2 is /dev/ttyS0".
PeripheralCommand openCommand(CommandWords& words) {
    const std::string device = words.next("DEVICE");
    // An empty name or one over kMaxDeviceName bytes goes to usageError.
    if (device.empty() || device.size() > kMaxDeviceName) {
        usageError("serial open: DEVICE must be a device path such as /dev/ttyS0");
    }
    const auto options = words.options({"index", "rx", "tx"});
    // Without index= the port goes into slot 0.
    const uint32_t index = numberOption(options, "index", 0, 0, kSerialIndexCount - 1);
    PeripheralCommand command = startCommand(Family::Serial, OPENSCIBUS, "serial open " + device);
    io::Bytes& data = command.request.data;
    io::appendU8(data, 1);  // the port is named by a device path
    io::appendU32(data, numberOption(options, "rx", kRxPin, 0, kPinCount - 1));
    io::appendU32(data, numberOption(options, "tx", kTxPin, 0, kPinCount - 1));
    // The slot is capped at kSerialIndexCount - 1 above, so narrowing it to one byte keeps its
    // value.
    io::appendU8(data, static_cast<uint8_t>(index));
    // The name has no length prefix; only the zero appended next marks where it ends.
    data.insert(data.end(), device.begin(), device.end());
    io::appendU8(data, 0);  // the board reads the name as a C string
    command.done = "serial " + std::to_string(index) + " is " + device;
    return command;
}

}  // namespace

// "open" is handled on its own because it names a device rather than a slot. Every other verb is
// mapped to its request id, reads INDEX, writes the slot as the first u32 of the payload and then
// appends its own fields. The unknown-verb check runs before INDEX is read, so a wrong verb is
// reported first.
PeripheralCommand buildSerialCommand(CommandWords& words, const std::string& verb) {
    if (verb == "open") {
        return openCommand(words);
    }
    const char* verbs = "open, baud, format, flow, write, read, status, break, close";
    uint16_t id = 0;
    if (verb == "baud")
        id = SETSCIBAUDRATE;
    else if (verb == "format")
        id = SETSCIFRAMEFORMAT;
    else if (verb == "flow")
        id = CONFIGURESCIHARDWAREFLOWCONTROL;
    else if (verb == "write")
        id = SCITRASMIT;
    else if (verb == "read")
        id = SCIRECEIVE;
    else if (verb == "status")
        id = GETSCISTATUS;
    else if (verb == "break")
        id = SCISENDBREAK;
    else if (verb == "close")
        id = SCICLOSE;
    else
        unknownVerb("serial", verb, verbs);

    const uint32_t index = words.number("INDEX", 0, kSerialIndexCount - 1);
    const std::string portName = "serial " + std::to_string(index);
    PeripheralCommand command = startCommand(Family::Serial, id, portName + " " + verb);
    io::Bytes& data = command.request.data;
    io::appendU32(data, index);

    if (verb == "baud") {
        // A baud rate of zero is refused; any other 32-bit value is accepted here.
        const uint32_t baud = words.number("BAUD", 1, 0xFFFFFFFF);
        io::appendU32(data, baud);
        command.done = portName + " at " + std::to_string(baud) + " baud";
    } else if (verb == "format") {
        const uint32_t bits = words.number("DATABITS", 5, 8);
        // choice returns the word's position in the list, and that position is sent as the board's
        // code: none 0, even 1, odd 2.
        const std::size_t parity = words.choice("PARITY", {"none", "even", "odd"});
        // The board's stop-bit codes: 0 half, 1 one, 2 one and a half, 3 two.
        const std::size_t stop = words.choice("STOPBITS", {"0.5", "1", "1.5", "2"});
        // Example: "serial format 0 8 even 1" sends u32 0, then 8, 1, 1, and reports "serial 0: 8
        // data bits, parity even, 1 stop bits".
        io::appendU8(data, static_cast<uint8_t>(bits));
        io::appendU8(data, static_cast<uint8_t>(parity));
        io::appendU8(data, static_cast<uint8_t>(stop));
        // These label tables must keep the order of the choice lists above, because the chosen
        // position indexes them.
        static const char* const kParity[] = {"none", "even", "odd"};
        static const char* const kStop[] = {"0.5", "1", "1.5", "2"};
        command.done = portName + ": " + std::to_string(bits) + " data bits, parity " +
                       kParity[parity] + ", " + kStop[stop] + " stop bits";
    } else if (verb == "flow") {
        const bool rtsCts = words.choice("FLOW", {"none", "rtscts"}) == 1;
        // The rts and cts pins are read and sent even when FLOW is none.
        const auto options = words.options({"rts", "cts"});
        io::appendU8(data, rtsCts ? 1 : 0);
        io::appendU32(data, numberOption(options, "rts", kRtsPin, 0, kPinCount - 1));
        io::appendU32(data, numberOption(options, "cts", kCtsPin, 0, kPinCount - 1));
        command.done = portName + (rtsCts ? ": RTS/CTS flow control" : ": no flow control");
    } else if (verb == "write") {
        const io::Bytes bytes = words.hexBytes("BYTES");
        // The byte count goes out as a u32 ahead of the bytes themselves.
        io::appendU32(data, static_cast<uint32_t>(bytes.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
        command.done = portName + ": sent " + readableHex(bytes);
    } else if (verb == "read") {
        // COUNT is 1 to kMaxReadCount. The command is marked as returning Bytes, with COUNT
        // recorded as the number expected back.
        const uint32_t count = words.number("COUNT", 1, kMaxReadCount);
        io::appendU32(data, count);
        command.reading = Reading::Bytes;
        command.expectedBytes = count;
        command.done = portName + ": received";
    } else if (verb == "status") {
        // A status request carries only the slot; the command is marked to read a LineStatus
        // reply.
        command.reading = Reading::LineStatus;
        command.done = portName + " line";
    } else if (verb == "break") {
        // Break and close, like status, send nothing beyond the slot.
        command.done = portName + ": break sent";
    } else {
        command.done = portName + " closed";
    }
    // Runs after each verb has taken its words, so any extra word fails the command.
    words.expectEnd();
    return command;
}

}  // namespace zk::host
