// The whole road a remote host's request travels, started for a test or a benchmark: zkhub, a
// sysroot whose cpuinfo has a serial number, the board's settings and token saved by the setup
// command, zkioserver on the simulated board at the agent's port 18834, and the agent itself.
// Anything that starts it takes the CTest lock port18834.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zk/host/HostSession.h"
#include "zktest/hub_process.h"
#include "zktest/process.h"
#include "zktest/temp_dir.h"

namespace zktest {

struct BoardRoadOptions {
    std::string user = "ada";
    std::string password = "secret";
    std::string boardName = "lab-pi";
    std::string serial = "00000000abcd1234";
};

class BoardRoad {
public:
    // Starts everything and waits until the agent says it is running. Throws std::runtime_error
    // naming the step that failed, with that program's standard error.
    static std::unique_ptr<BoardRoad> start(const std::string& binDirectory,
                                            BoardRoadOptions options = {});
    // Ends the agent with SIGINT, then the IO server and the hub.
    ~BoardRoad();

    const BoardRoadOptions& options() const { return _options; }
    const std::string& directory() const { return _dir.path(); }
    std::string hubFile() const;
    zk::host::HubAddress hubAddress() const;
    // ZK_SYSROOT and SSL_CERT_FILE, as the board's programs and zkhost need them.
    std::map<std::string, std::string> environment() const;

    ChildProcess& agent() { return _agent; }
    ChildProcess& ioServer() { return _ioServer; }
    ChildProcess& hub() { return _hub.process(); }
    std::string agentOutput() const;

    // A host session logged in as the road's user, with the board chosen.
    std::unique_ptr<zk::host::HostSession> hostSession(
        zk::host::HostSession::Options options = {}) const;

private:
    BoardRoad() = default;

    BoardRoadOptions _options;
    TempDir _dir;
    std::string _binDirectory;
    HubProcess _hub;
    ChildProcess _ioServer;
    ChildProcess _agent;
};

// One run of the zkhost program: its exit status and what it wrote.
struct HostRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs ZK_BIN_DIR/zkhost with `arguments`, `script` as its standard input and `environment`
// added; a run that outlasts `timeout` is killed and reported with status -1.
HostRun runHost(const std::string& binDirectory, const std::vector<std::string>& arguments,
                const std::string& script, const std::map<std::string, std::string>& environment,
                std::chrono::milliseconds timeout = std::chrono::seconds(120));

}  // namespace zktest
