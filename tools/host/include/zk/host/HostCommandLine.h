// The command line of zkhost: where the service is, who logs in, which board, and the command (or,
// without one, a script of commands on standard input).
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace zk::host {

struct HostOptions {
    std::string hubFile;   // --hub FILE (zkhub's hub.json), or $ZK_HUB
    std::string wsUrl;     // --ws-url URL     } instead of a hub file
    std::string loginUrl;  // --login-url URL  }
    std::string caFile;    // --ca FILE        } (a hub file names its own CA)
    std::string user;      // --user NAME, or $ZK_USER
    std::string password;  // --password PW, --password-file FILE, or $ZK_PASSWORD
    std::string board;     // --board SERIAL; empty: the one board that answers discovery
    std::chrono::milliseconds answerTimeout{15000};  // --timeout MS
    std::chrono::milliseconds discoverWait{2000};    // --discover-wait MS
    bool keepGoing = false;        // --keep-going: a script goes on after a failed command
    bool echo = false;             // --echo: a script's commands are printed before their results
    bool answerHeartbeats = true;  // --no-heartbeat turns the answers off
    bool help = false;             // --help
    std::string scriptFile;        // --script FILE: commands from a file instead of stdin
    std::vector<std::string> command;  // the words after the options; empty: run a script
};

// Reads the arguments (without the program name); `environment` supplies ZK_HUB, ZK_USER and
// ZK_PASSWORD where the options do not. Throws HostError(Failure::Usage) with the reason.
HostOptions parseHostOptions(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment);

// Splits one script line into words at blanks; "double" and 'single' quotes keep blanks in a
// word, and '#' at the start of a word begins a comment. Throws HostError(Usage) for an
// unterminated quote.
std::vector<std::string> splitScriptLine(const std::string& line);

// The whole --help text.
std::string hostUsage();

}  // namespace zk::host
