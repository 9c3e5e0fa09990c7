// zemrak-rpi-setup: saves what the cloud agent reads at start-up (board name, service URLs, debug
// switch, login token) and switches the board's peripherals, through libzkrpishared.
#include <unistd.h>

#include <iostream>

#include "loginPrompt.h"
#include "rpishared/configManager.h"
#include "setupOptions.h"

namespace {

constexpr const char* kConfigDirectory = "/etc/opt/zk";

// Writes the publish/subscribe URL and then the login URL, one per line, to raspi.server. A
// FileException becomes status 2 with a hint about sudo.
int saveServer(const configManager& config, const std::pair<std::string, std::string>& urls) {
    try {
        config.writeFile(config.filePath("raspi.server"), urls.first + "\n" + urls.second + "\n");
    } catch (const rpi::FileException&) {
        std::cout << "Unable to save server URLs. Make sure you run 'zemrak-rpi-setup' with sudo "
                     "privilege."
                  << std::endl;
        return 2;
    }
    return 0;
}

int login(const configManager& config) {
    // Whether standard input is a terminal decides if askLogin prompts and hides the password, or
    // just reads two plain lines.
    const bool terminal = isatty(STDIN_FILENO) != 0;
    const auto entered = zksetup::askLogin(std::cin, terminal);
    if (!entered) {
        std::cerr << "zemrak-rpi-setup: no user id and password given" << std::endl;
        return zksetup::kStatusUsage;
    }
    // When writeCredentials returns false, the status is kStatusLoginRefused and nothing is
    // printed here.
    if (!config.writeCredentials(entered->first, entered->second)) {
        return zksetup::kStatusLoginRefused;
    }
    std::cout << "Logged in as " << entered->first << "; the token is saved for this board."
              << std::endl;
    return 0;
}

// Steps run in a fixed order: server URLs, name, debug switch, peripherals, login. The login
// therefore uses the URLs saved just before it. A failed server save returns before anything else
// is written; the other writes can fail only by throwing, which main catches.
int run(const zksetup::SetupOptions& options) {
    const configManager config(kConfigDirectory);
    if (options.server) {
        if (const int status = saveServer(config, *options.server)) {
            return status;
        }
    }
    if (options.name) {
        config.writeConfig("name", *options.name);
    }
    if (options.debug) {
        config.writeConfig("debug", *options.debug);
    }
    if (!options.peripherals.empty()) {
        config.configurePeripherals(options.peripherals);
    }
    if (options.login) {
        return login(config);
    }
    return 0;
}

}  // namespace

// A UsageError prints the usage text and exits with kStatusUsage. Any other exception prints its
// message and exits 1. --help prints the usage and exits 0 before anything is written, even when
// other options are given.
int main(int argc, char** argv) {
    try {
        const auto options =
            zksetup::parseSetupOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << zksetup::kUsage;
            return 0;
        }
        return run(options);
    } catch (const zksetup::UsageError& e) {
        std::cerr << "zemrak-rpi-setup: " << e.what() << "\n\n" << zksetup::kUsage;
        return zksetup::kStatusUsage;
    } catch (const std::exception& e) {
        std::cerr << "zemrak-rpi-setup: " << e.what() << std::endl;
        return 1;
    }
}
