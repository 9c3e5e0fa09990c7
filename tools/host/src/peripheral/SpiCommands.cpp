// Friendly forms of the SPI requests. Pins default to the header's standard SPI pins, so
// "spi open 0" is enough for a device on CE0.
#include "FamilyBuilders.h"
#include "IO_requestIds.h"

namespace zk::host {
namespace {

using Family = PeripheralCommand::Family;
using Reading = PeripheralCommand::Reading;

// One bus's pin numbers, each small enough to be sent as a single byte.
struct SpiPins {
    uint8_t mosi, miso, clock, chipSelect;
};
// SPI0: MOSI 10, MISO 9, SCLK 11, CE0 8. SPI1: MOSI 20, MISO 19, SCLK 21, CE0 18.
constexpr SpiPins kStandardPins[kSpiBusCount] = {{10, 9, 11, 8}, {20, 19, 21, 18}};

// The clock rate used by "open" when no hz= option is given.
constexpr uint32_t kDefaultHz = 500000;
// The upper bound on both the hz= option of "open" and the HZ word of "speed".
constexpr uint32_t kMaxHz = 125000000;

// Falls back to the bus's standard CE0 pin and otherwise checks cs= against the pin range. bus
// must already be below kSpiBusCount, since it indexes kStandardPins.
uint8_t chipSelectOption(const std::map<std::string, std::string>& options, uint32_t bus) {
    const auto found = options.find("cs");
    if (found == options.end()) {
        return kStandardPins[bus].chipSelect;
    }
    return static_cast<uint8_t>(CommandWords::numberValue("cs", found->second, 0, kPinCount - 1));
}

// The fallback is returned unchecked; only a value the user gave is range-checked.
uint32_t numberOption(const std::map<std::string, std::string>& options, const std::string& key,
                      uint32_t fallback, uint32_t min, uint32_t max) {
    const auto found = options.find(key);
    return found == options.end() ? fallback
                                  : CommandWords::numberValue(key, found->second, min, max);
}

// Appends three bytes: word size 1..32 (default 8), mode 0..3 (default 0), and bit order. Only the
// presence of "lsb" counts, not its value. Example: bits=16 with lsb gives 16, 0, 0.
void appendFormat(io::Bytes& data, const std::map<std::string, std::string>& options) {
    io::appendU8(data, static_cast<uint8_t>(numberOption(options, "bits", 8, 1, 32)));
    io::appendU8(data, static_cast<uint8_t>(numberOption(options, "mode", 0, 0, 3)));
    io::appendU8(data, options.count("lsb") ? 0 : 1);  // 1: most significant bit first
}

}  // namespace

// Maps the verb to its request id, reads BUS, writes the bus as the payload's first byte and then
// appends the verb's own fields.
PeripheralCommand buildSpiCommand(CommandWords& words, const std::string& verb) {
    const char* verbs = "open, format, speed, transfer, close";
    uint16_t id = 0;
    if (verb == "open")
        id = OPENSPI;
    else if (verb == "format")
        id = SETFORMATSPI;
    else if (verb == "speed")
        id = SETBUSSPEEDSPI;
    else if (verb == "transfer")
        id = WRITEREADSPI;
    else if (verb == "close")
        id = CLOSESPI;
    else
        unknownVerb("spi", verb, verbs);

    // BUS is range-checked against kSpiBusCount, which keeps the kStandardPins lookup and
    // chipSelectOption within the table.
    const uint32_t bus = words.number("BUS", 0, kSpiBusCount - 1);
    const SpiPins& pins = kStandardPins[bus];
    const std::string busName = "spi bus " + std::to_string(bus);
    PeripheralCommand command = startCommand(Family::Spi, id, busName + " " + verb);
    io::Bytes& data = command.request.data;
    io::appendU8(data, static_cast<uint8_t>(bus));

    // Payload: bus, MOSI, MISO, SCLK, chip select, 1, 1, three format bytes, u32 Hz. Only chip
    // select can be overridden; the data and clock pins are always the bus's standard ones.
    // Example: "spi open 1" gives 1, 20, 19, 21, 18, 1, 1, 8, 0, 1, then 500000.
    if (verb == "open") {
        const auto options = words.options({"mode", "hz", "bits", "cs", "lsb"});
        const uint8_t cs = chipSelectOption(options, bus);
        const uint32_t hz = numberOption(options, "hz", kDefaultHz, 1, kMaxHz);
        io::appendU8(data, pins.mosi);
        io::appendU8(data, pins.miso);
        io::appendU8(data, pins.clock);
        io::appendU8(data, cs);
        io::appendU8(data, 1);  // chip select active low
        io::appendU8(data, 1);  // the board is the bus master
        appendFormat(data, options);
        io::appendU32(data, hz);
        command.done = busName + " open on chip select pin " + std::to_string(cs) + " at " +
                       std::to_string(hz) + " Hz";
    } else if (verb == "format") {
        appendFormat(data, words.options({"mode", "bits", "lsb"}));
        command.done = busName + " format set";
    } else if (verb == "speed") {
        // Unlike "open", "speed" takes the rate as a plain word, not as an hz= option.
        const uint32_t hz = words.number("HZ", 1, kMaxHz);
        io::appendU32(data, hz);
        command.done = busName + " runs at " + std::to_string(hz) + " Hz";
    } else if (verb == "transfer") {
        // Options first so the bytes may be written with spaces: "spi transfer 0 cs=7 01 02".
        std::map<std::string, std::string> options;
        std::vector<std::string> byteWords;
        // Consumes every remaining word, so cs= may sit anywhere among the bytes. A second cs= is
        // refused rather than replacing the first.
        while (!words.atEnd()) {
            const std::string word = words.next("BYTES");
            // rfind from position 0 is a prefix test: it matches only words that begin with "cs=".
            if (word.rfind("cs=", 0) == 0) {
                if (!options.emplace("cs", word.substr(3)).second) {
                    usageError(words.command() + ": option 'cs' given twice");
                }
            } else {
                byteWords.push_back(word);
            }
        }
        // The leftover words get a reader of their own, so hexBytes parses them as it does for
        // other commands.
        CommandWords byteReader(byteWords, 0, words.command());
        const io::Bytes bytes = byteReader.hexBytes("BYTES");
        // Fields: chip select, a fixed 1, the u32 byte count, then the bytes.
        io::appendU8(data, chipSelectOption(options, bus));
        io::appendU8(data, 1);
        io::appendU32(data, static_cast<uint32_t>(bytes.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
        command.reading = Reading::Bytes;
        // The command expects as many bytes back as it sends.
        command.expectedBytes = bytes.size();
        command.done = busName + ": sent " + readableHex(bytes) + ", received";
    } else {
        // Close takes only cs= and resends the standard data and clock pins along with the chip
        // select.
        const auto options = words.options({"cs"});
        io::appendU8(data, pins.mosi);
        io::appendU8(data, pins.miso);
        io::appendU8(data, pins.clock);
        io::appendU8(data, chipSelectOption(options, bus));
        command.done = busName + " closed";
    }
    // For "transfer" the loop above has already consumed every word, so this check passes there.
    words.expectEnd();
    return command;
}

}  // namespace zk::host
