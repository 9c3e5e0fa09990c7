// The agent's end-to-end world: a zkhub with the user "ann", a board's system tree for the agent
// (cpuinfo with a serial number, settings, service URLs, the saved token), zkioserver on the sim
// board at port 18834, zkpubsubclient itself, and the remote host's session from zkhostlib.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "vex/pubsub/VexToken.h"
#include "zk/host/HostSession.h"
#include "zktest/process.h"
#include "zktest/temp_dir.h"

namespace agente2e {

using namespace std::chrono_literals;

inline const std::string kSerial = "00000000abcd1234";
inline const std::string kUser = "ann";
inline const std::string kPassword = "secret";
inline const std::string kBoardName = "lab-pi";

std::string binary(const std::string& name);

// zkhub in `directory`, with ann's account; its addresses once it listens.
class Hub {
public:
    explicit Hub(const std::string& directory, const std::vector<std::string>& extraArguments = {});
    const zk::host::HubAddress& address() const { return _address; }
    zktest::ChildProcess& process() { return _process; }

private:
    zktest::ChildProcess _process;
    zk::host::HubAddress _address;
};

// The board's system tree, as the agent sees it through ZK_SYSROOT.
class Board {
public:
    explicit Board(std::string root);
    const std::string& root() const { return _root; }
    std::string path(const std::string& systemPath) const { return _root + systemPath; }

    void writeCpuinfo(const std::string& serial) const;
    void writeSettings(const std::string& content) const;  // "raspi.config"
    void writeServer(const std::string& wsUrl, const std::string& loginUrl) const;
    // Saves `token` encrypted for the board with `serial`, as the setup command would.
    void saveToken(const vex::pubsub::VexToken& token, const std::string& serial = kSerial) const;

private:
    std::string _root;
};

// A running zkpubsubclient. Its wall clock can be stepped forward (as a time synchronisation
// would) through libfaketime, so the hour and the heartbeat's 45 seconds pass without waiting.
class Agent {
public:
    Agent(const Board& board, const std::string& directory, const std::string& caFile);

    zktest::ChildProcess& process() { return _process; }
    std::string output() const;
    // What the agent wrote on standard error (sanitizer reports would land here).
    std::string errors() const;
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = 20s) const;
    // Moves the agent's wall clock `seconds` ahead of the real one (from now on).
    void stepClock(int seconds) const;
    // Waits for the end; the exit status, or -1 on time-out.
    int exitStatus(std::chrono::milliseconds timeout = 30s);

private:
    zktest::ChildProcess _process;
    std::string _stdout;
    std::string _stderr;
    std::string _clockFile;
};

// zkioserver on port 18834 with the sim board.
zktest::ChildProcess startIoServer(const std::string& directory);

// Where libfaketime lives; empty when it is not installed.
std::string fakeTimeLibrary();

// The usual world: hub, board with a month-long token and debug output on, IO server (unless a
// test brings its own), and, when started, the agent and a host session of ann's using the board.
class AgentWorld {
public:
    explicit AgentWorld(bool withIoServer = true);
    ~AgentWorld();

    zktest::TempDir dir;
    std::unique_ptr<Hub> hub;
    std::unique_ptr<Board> board;
    vex::pubsub::VexToken token;  // ann's, from the hub's login
    zktest::ChildProcess ioServer;
    std::unique_ptr<Agent> agent;
    std::unique_ptr<zk::host::HostSession> host;

    // Starts the agent on the board as it is and waits until it listens for requests.
    void startAgent();
    // A host session of ann's directed at the board.
    void connectHost(bool answerHeartbeats = true);
    // The discovery answers to `message` within `wait`.
    std::vector<std::string> discover(const std::string& message = "24.2.0",
                                      std::chrono::milliseconds wait = 1500ms);
    // Asks discovery until the board reports `code`; false when it never did within `timeout`.
    bool waitForAvailability(const std::string& code, std::chrono::milliseconds timeout);
};

// serial&name&version&code;
std::string discoveryAnswer(const std::string& code);

}  // namespace agente2e
