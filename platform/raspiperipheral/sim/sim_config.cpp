// The board description file of the simulated board: "key = value" lines (sim/README.md).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "bus_rules.h"
#include "zk/raspiperipheral_board.h"

namespace zk::peripheral {
namespace {

// Bounds the parser enforces. Pin and bus numbers are also checked against these before any
// consistency check runs.
constexpr uint32_t kMaxGpioPins = 256;
constexpr uint32_t kMaxBusNumber = 255;
constexpr uint32_t kMaxSerialBuffer = 16 * 1024 * 1024;

// Strips spaces, tabs and carriage returns at both ends. The carriage return is included so files
// with CRLF line endings parse.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits on any whitespace. A value such as "1, 2" yields the word "1,", which then fails as a
// number.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// Decimal, or hexadecimal with 0x; nothing else (a leading zero does not mean octal here).
bool parseNumber(const std::string& word, uint32_t max, uint32_t* value) {
    // A lone "0x" is not taken as hex. Its digits stay "0x" and fail the decimal check.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = hex ? word.substr(2) : word;
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                              std::string::npos) {
        return false;
    }
    // Cleared so that only an overflow in this call counts. A long run of digits sets ERANGE and
    // is refused even before the max test.
    errno = 0;
    const unsigned long long parsed = strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno != 0 || parsed > max) {
        return false;
    }
    *value = static_cast<uint32_t>(parsed);
    return true;
}

// *out is written only when every word parses, so one bad word leaves the earlier list in place.
bool parseNumberList(const std::vector<std::string>& list, uint32_t max,
                     std::vector<uint32_t>* out) {
    std::vector<uint32_t> numbers;
    for (const std::string& word : list) {
        uint32_t n = 0;
        if (!parseNumber(word, max, &n)) {
            return false;
        }
        numbers.push_back(n);
    }
    *out = numbers;
    return true;
}

// Keys that are not repeatable may appear once per file. Repeatable ones add one entry per line.
struct KeyRule {
    bool repeatable;
    // Applies one value; false with a reason in *why when the value is not valid.
    std::function<bool(const std::vector<std::string>&, SimBoardConfig*, std::string*)> apply;
};

// Built once, on first use.
const std::map<std::string, KeyRule>& keyRules() {
    static const std::map<std::string, KeyRule> rules = {
        {"gpio.pins",
         {false,
          [](const std::vector<std::string>& v, SimBoardConfig* c, std::string* why) {
              uint32_t n = 0;
              // Zero pins is refused, so the board always has at least one pin.
              if (v.size() != 1 || !parseNumber(v[0], kMaxGpioPins, &n) || n == 0) {
                  *why = "expects one number from 1 to 256";
                  return false;
              }
              c->gpioPins = n;
              return true;
          }}},
        {"gpio.wire",
         {true,
          [](const std::vector<std::string>& v, SimBoardConfig* c, std::string* why) {
              // An empty value adds nothing. As the first gpio.wire line it still clears the
              // defaults, so "gpio.wire =" leaves the board with no wires.
              if (v.empty()) {
                  return true;
              }
              uint32_t a = 0;
              uint32_t b = 0;
              // Pins are checked here only against 256. Checking against the board's own pin count
              // waits for checkConsistency, because gpio.pins may come later in the file.
              if (v.size() != 2 || !parseNumber(v[0], kMaxGpioPins, &a) ||
                  !parseNumber(v[1], kMaxGpioPins, &b) || a == b) {
                  *why = "expects two different pin numbers";
                  return false;
              }
              c->gpioWires.emplace_back(a, b);
              return true;
          }}},
        {"i2c.buses",
         {false,
          [](const std::vector<std::string>& v, SimBoardConfig* c, std::string* why) {
              if (!parseNumberList(v, kMaxBusNumber, &c->i2cBuses)) {
                  *why = "expects bus numbers from 0 to 255";
                  return false;
              }
              return true;
          }}},
        {"i2c.device",
         {true,
          [](const std::vector<std::string>& v, SimBoardConfig* c, std::string* why) {
              if (v.empty()) {
                  return true;
              }
              uint32_t bus = 0;
              uint32_t address = 0;
              if (v.size() != 2 || !parseNumber(v[0], kMaxBusNumber, &bus) ||
                  !parseNumber(v[1], 0x7F, &address)) {
                  *why = "expects a bus number and a 7-bit address";
                  return false;
              }
              c->i2cDevices.emplace_back(bus, static_cast<uint16_t>(address));
              return true;
          }}},
        {"spi.buses",
         {false,
          [](const std::vector<std::string>& v, SimBoardConfig* c, std::string* why) {
              // Only buses 0 and 1 are accepted. An empty value leaves no SPI bus at all.
              if (!parseNumberList(v, 1, &c->spiBuses)) {
                  *why = "expects bus numbers 0 and 1";
                  return false;
              }
              return true;
          }}},
        {"serial.ports",
         {false,
          [](const std::vector<std::string>& v, SimBoardConfig* c, std::string* why) {
              // All names are checked before any is stored, so a bad name leaves the list
              // unchanged.
              for (const std::string& name : v) {
                  if (!isAllowedSerialDevice(name)) {
                      *why = "'" + name + "' is not a terminal device name";
                      return false;
                  }
              }
              c->serialPorts = v;
              return true;
          }}},
        {"serial.buffer",
         {false,
          [](const std::vector<std::string>& v, SimBoardConfig* c, std::string* why) {
              uint32_t n = 0;
              // The buffer must hold at least one byte.
              if (v.size() != 1 || !parseNumber(v[0], kMaxSerialBuffer, &n) || n == 0) {
                  *why = "expects one number of bytes from 1 to 16777216";
                  return false;
              }
              c->serialBufferBytes = n;
              return true;
          }}},
    };
    return rules;
}

// What a whole description must hold beyond its single lines.
bool checkConsistency(const SimBoardConfig& c, std::string* error) {
    // Pins are numbered from 0, so with gpio.pins 8 a wire naming pin 8 is refused.
    std::set<uint32_t> wired;
    for (const auto& [a, b] : c.gpioWires) {
        if (a >= c.gpioPins || b >= c.gpioPins) {
            *error = "gpio.wire " + std::to_string(a) + " " + std::to_string(b) +
                     " names a pin the board does not have";
            return false;
        }
        // Each pin may belong to one wire only. For example, "gpio.wire 1 2" followed by
        // "gpio.wire 2 3" fails on pin 2.
        if (!wired.insert(a).second || !wired.insert(b).second) {
            *error = "a pin is wired twice";
            return false;
        }
    }
    std::set<std::pair<uint32_t, uint16_t>> devices;
    for (const auto& device : c.i2cDevices) {
        // A device must sit on a bus that i2c.buses lists.
        if (std::find(c.i2cBuses.begin(), c.i2cBuses.end(), device.first) == c.i2cBuses.end()) {
            *error =
                "i2c.device on bus " + std::to_string(device.first) + ", which i2c.buses lacks";
            return false;
        }
        if (!devices.insert(device).second) {
            *error = "i2c.device given twice for one address";
            return false;
        }
    }
    return true;
}

}  // namespace

// Unknown keys, malformed lines and failed consistency stop at the first error. *error then names
// the line number where one applies.
bool parseSimBoardConfig(const std::string& text, SimBoardConfig* config, std::string* error) {
    // Works on a copy that starts from the caller's values. Keys the file omits keep those values,
    // and *config changes only on full success.
    SimBoardConfig parsed = *config;
    std::set<std::string> seen;
    std::istringstream lines(text);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        // Everything from the first '#' is a comment, so no value can contain '#'.
        const std::string content = trim(line.substr(0, line.find('#')));
        if (content.empty()) {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            *error = where + "expected key = value";
            return false;
        }
        const std::string key = trim(content.substr(0, equals));
        const auto rule = keyRules().find(key);
        if (rule == keyRules().end()) {
            *error = where + "unknown key '" + key + "'";
            return false;
        }
        // The key is recorded before its value is checked. This matters only for the duplicate
        // test, since any failure ends the parse.
        const bool first = seen.insert(key).second;
        if (!first && !rule->second.repeatable) {
            *error = where + key + " is given twice";
            return false;
        }
        // The first line of a repeatable key replaces the inherited list. Later lines then add to
        // it.
        if (first && key == "gpio.wire") {
            parsed.gpioWires.clear();
        }
        if (first && key == "i2c.device") {
            parsed.i2cDevices.clear();
        }
        std::string why;
        if (!rule->second.apply(words(content.substr(equals + 1)), &parsed, &why)) {
            *error = where + key + " " + why;
            return false;
        }
    }
    // Cross-key rules run only once the whole file is read, so key order in the file does not
    // matter.
    if (!checkConsistency(parsed, error)) {
        return false;
    }
    *config = parsed;
    return true;
}

}  // namespace zk::peripheral
