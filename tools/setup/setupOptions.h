// The command line of zemrak-rpi-setup, the board's setup command:
//   zemrak-rpi-setup [--login] [--name NAME] [--server WSS_URL LOGIN_URL]
//                    [--peripherals LETTER=on|off[,...]] [--debug enable|disable] [--help]
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zksetup {

struct SetupOptions {
    bool help = false;
    bool login = false;
    std::optional<std::string> name;
    std::optional<std::pair<std::string, std::string>> server;  // WebSocket URL, login URL
    std::unordered_map<char, bool> peripherals;
    std::optional<std::string> debug;  // "enable" or "disable"
};

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

extern const char* const kUsage;

// Exit statuses of the command itself; the library's own (1, 2, 7, 11) pass through unchanged.
constexpr int kStatusUsage = 64;
constexpr int kStatusLoginRefused = 77;

// Without any option the command logs in, as the agent's messages ask the user to run it.
// Throws UsageError with a reason for anything it cannot take.
SetupOptions parseSetupOptions(const std::vector<std::string>& arguments);

// "c=on,i=off": the letters of the peripheral switches with on or off. Letters are passed on as
// given; the library refuses unknown ones.
std::unordered_map<char, bool> parsePeripheralSwitches(const std::string& text);

}  // namespace zksetup
