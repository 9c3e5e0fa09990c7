// Parsing the hub's command line.
#include "HubOptions.h"

#include <charconv>
#include <fstream>

namespace zkhub {

const char* const kUsage =
    "usage: zkhub --dir DIR --user NAME:PASSWORD [--user ...] [--users-file FILE]\n"
    "             [--ws-port N] [--login-port N] [--drive-port N] [--refuse-upgrade]\n";

namespace {

// from_chars must consume the whole text. "80x" stops early and "" is refused. "-1" parses but
// fails the range check. 0 is kept, meaning any free port.
int parsePort(const std::string& option, const std::string& text) {
    int port = -1;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, port);
    if (text.empty() || error != std::errc() || stop != end || port < 0 || port > 65535) {
        throw UsageError(option + " needs a port number from 0 to 65535, not '" + text + "'");
    }
    return port;
}

// A later entry for the same name replaces an earlier one, across --user and --users-file in
// command-line order.
void addUser(HubOptions& options, const std::pair<std::string, std::string>& user) {
    options.users[user.first] = user.second;
}

}  // namespace

// Only the first colon splits, so "a:b:c" gives name "a" and password "b:c". "bob:" gives an empty
// password, and ":x" is refused.
std::pair<std::string, std::string> parseUserEntry(const std::string& entry) {
    std::size_t colon = entry.find(':');
    if (colon == std::string::npos || colon == 0) {
        throw UsageError("a user is NAME:PASSWORD with a non-empty name, not '" + entry + "'");
    }
    return {entry.substr(0, colon), entry.substr(colon + 1)};
}

// Within one file, insert keeps the first line for a repeated name. A trailing '\r' is stripped so
// files with CRLF line ends read the same. '#' marks a comment only in the first column.
std::map<std::string, std::string> readUsersFile(const std::string& path) {
    std::ifstream file(path);
    if (!file.is_open()) {
        throw UsageError("cannot read the users file " + path);
    }
    std::map<std::string, std::string> users;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        users.insert(parseUserEntry(line));
    }
    return users;
}

// Every option except --refuse-upgrade takes the next argument as its value, so an unknown word in
// last place reports "unknown option or missing value". For repeated --dir or port options the
// last one wins.
HubOptions parseHubOptions(const std::vector<std::string>& arguments) {
    HubOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--refuse-upgrade") {
            options.refuseUpgrade = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            throw UsageError("unknown option or missing value: " + option);
        }
        const std::string& value = arguments[++i];
        if (option == "--dir") {
            options.directory = value;
        } else if (option == "--user") {
            addUser(options, parseUserEntry(value));
        } else if (option == "--users-file") {
            for (const auto& user : readUsersFile(value)) {
                addUser(options, user);
            }
        } else if (option == "--ws-port") {
            options.wsPort = parsePort(option, value);
        } else if (option == "--login-port") {
            options.loginPort = parsePort(option, value);
        } else if (option == "--drive-port") {
            options.drivePort = parsePort(option, value);
        } else {
            throw UsageError("unknown option: " + option);
        }
    }
    if (options.directory.empty()) {
        throw UsageError("--dir is required");
    }
    if (options.users.empty()) {
        throw UsageError("at least one --user (or a --users-file with users) is required");
    }
    return options;
}

}  // namespace zkhub
