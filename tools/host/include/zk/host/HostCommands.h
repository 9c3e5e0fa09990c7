// zkhost's commands: each checks its words first, then (only if they are sound) logs in, picks
// the board and sends its request, and prints the answer readably.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zk/host/HostCommandLine.h"
#include "zk/host/HostSession.h"

namespace zk::host {

class HostCommands {
public:
    // Connects a session when a command first needs one. The default logs in with the options'
    // credentials; tests may pass their own.
    using SessionFactory = std::function<std::unique_ptr<HostSession>(const HostOptions&)>;

    HostCommands(HostOptions options, std::ostream& out, SessionFactory factory = {});
    ~HostCommands();

    // Runs one command. Results go to `out`; failures throw HostError (Usage ones before
    // anything is sent).
    void run(const std::vector<std::string>& words);

    // Runs a script, one command per line; returns the exit status: 0, or the first failure's.
    // Failures are written to `errors`.
    int runScript(std::istream& in, std::ostream& errors, bool prompt);

    // The session, connected on first use (throws HostError(Hub) when it cannot be).
    HostSession& session();

private:
    // The session with a board chosen: --board, a "board" command, or the one that answered.
    HostSession& boardSession();

    void discover(const std::vector<std::string>& words);
    void request(const std::vector<std::string>& words);
    void peripheral(const std::vector<std::string>& words);
    void shell(const std::vector<std::string>& words);
    void info(const std::vector<std::string>& words);

    HostOptions _options;
    std::ostream& _out;
    SessionFactory _factory;
    std::unique_ptr<HostSession> _session;
};

// The factory that logs in as the options say.
std::unique_ptr<HostSession> connectWithOptions(const HostOptions& options);

}  // namespace zk::host
