// The command line of zkhub, which scripts and tests rely on:
//   zkhub --dir DIR --user NAME:PASSWORD [--user ...] [--users-file FILE]
//         [--ws-port N] [--login-port N] [--drive-port N] [--refuse-upgrade]
// Ports default to 0: any free loopback port.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zkhub {

struct HubOptions {
    std::string directory;
    std::map<std::string, std::string> users;  // name -> password
    int wsPort = 0;
    int loginPort = 0;
    int drivePort = 0;
    // For tests of a service that never completes the WebSocket upgrade.
    bool refuseUpgrade = false;
};

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

extern const char* const kUsage;

// Throws UsageError with a reason for anything it cannot take.
HubOptions parseHubOptions(const std::vector<std::string>& arguments);

// NAME:PASSWORD, split at the first colon; the name must not be empty.
std::pair<std::string, std::string> parseUserEntry(const std::string& entry);

// One NAME:PASSWORD per line; empty lines and lines starting with '#' are skipped.
std::map<std::string, std::string> readUsersFile(const std::string& path);

}  // namespace zkhub
