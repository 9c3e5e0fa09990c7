// Parsing the setup command's arguments.
#include "setupOptions.h"

#include <sstream>

namespace zksetup {

// Printed to standard output for --help and to standard error after a usage error.
const char* const kUsage =
    "Usage: zemrak-rpi-setup [OPTIONS]\n"
    "Sets up this board for the cloud agent zkpubsubclient. Run it with sudo.\n"
    "\n"
    "  --login                      log in and save the token for this board; asks for the user\n"
    "                               id and password, or reads them from the first two lines of\n"
    "                               standard input when that is not a terminal (the default\n"
    "                               when no option is given)\n"
    "  --name NAME                  set the board name the remote hosts see\n"
    "  --server WSS_URL LOGIN_URL   set the publish/subscribe service and login service URLs\n"
    "  --peripherals SWITCHES       switch peripherals in the boot configuration, e.g.\n"
    "                               i=on,s=on,u=off,c=on (c camera, i I2C, s SPI, u serial port)\n"
    "  --debug enable|disable       switch the diagnostic output of the agent\n"
    "  --help                       show this text\n"
    "\n"
    "The server URLs are saved first, then the name, the debug switch and the peripherals; the\n"
    "login comes last, against the URLs just saved.\n"
    "\n"
    "Exit status: 0 done; 1 boot files unreadable; 2 settings, server URLs, token or boot files\n"
    "not saved; 7 token encryption failed; 11 unknown peripheral letter; 64 usage error; 77 login\n"
    "refused or login service not trusted.\n";

// Splits the text at commas. Each item must be one character, '=', and exactly "on" or "off", so
// "i=on,s=off" gives i true and s false. Letters are not checked here. A repeated letter keeps its
// last value, and an empty item such as the one in ",," throws. Empty text has no items and throws
// the at-least-one error.
std::unordered_map<char, bool> parsePeripheralSwitches(const std::string& text) {
    std::unordered_map<char, bool> switches;
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto equals = item.find('=');
        // The '=' must sit at index 1. "i=on" passes, while "=on" (0), "io=on" (2) and "ion"
        // (npos) throw.
        if (equals != 1) {
            throw UsageError("--peripherals: '" + item + "' is not LETTER=on or LETTER=off");
        }
        // Index 1 being '=' guarantees at least two characters, so substr(2) cannot throw.
        const std::string value = item.substr(2);
        if (value != "on" && value != "off") {
            throw UsageError("--peripherals: '" + item + "' is not LETTER=on or LETTER=off");
        }
        switches[item[0]] = value == "on";
    }
    if (switches.empty()) {
        throw UsageError("--peripherals needs at least one LETTER=on|off");
    }
    return switches;
}

SetupOptions parseSetupOptions(const std::vector<std::string>& arguments) {
    SetupOptions options;
    // Takes the argument after the option and moves at onto it, so the loop skips it. Throws when
    // the option comes last, so ["--name"] throws "--name needs a value". A value that starts with
    // "--" is still taken as the value.
    auto value = [&](size_t& at, const std::string& option) {
        if (at + 1 >= arguments.size()) {
            throw UsageError(option + " needs a value");
        }
        return arguments[++at];
    };
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--login") {
            options.login = true;
        } else if (argument == "--name") {
            options.name = value(at, argument);
            // A name must be non-empty and on one line. A repeated --name keeps the last value.
            if (options.name->empty() || options.name->find_first_of("\r\n") != std::string::npos) {
                throw UsageError("--name needs a NAME on one line");
            }
        } else if (argument == "--server") {
            // Two calls take the next two arguments in order: the WebSocket URL first, then the
            // login URL.
            const std::string webSocket = value(at, argument);
            const std::string login = value(at, argument);
            // saveServer writes each URL as one line of raspi.server, so a line break inside a URL
            // would shift the lines.
            if (webSocket.find_first_of("\r\n") != std::string::npos ||
                login.find_first_of("\r\n") != std::string::npos) {
                throw UsageError("--server URLs must not hold line breaks");
            }
            options.server = std::make_pair(webSocket, login);
        } else if (argument == "--peripherals") {
            // Switches from several --peripherals options are merged, and a later one wins for the
            // same letter: "--peripherals i=on --peripherals i=off" ends with i off.
            for (const auto& entry : parsePeripheralSwitches(value(at, argument))) {
                options.peripherals[entry.first] = entry.second;
            }
        } else if (argument == "--debug") {
            options.debug = value(at, argument);
            if (*options.debug != "enable" && *options.debug != "disable") {
                throw UsageError("--debug takes enable or disable");
            }
        } else {
            throw UsageError("unknown argument '" + argument + "'");
        }
    }
    // --help alone counts as an option, so it never turns on the login.
    if (!options.help && !options.login && !options.name && !options.server &&
        options.peripherals.empty() && !options.debug) {
        // With no arguments at all, the command logs in, as the usage text says.
        options.login = true;
    }
    return options;
}

}  // namespace zksetup
