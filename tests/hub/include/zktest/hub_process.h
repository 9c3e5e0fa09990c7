// A zkhub started for a test: its process, and the endpoints it announced in DIR/hub.json.
#pragma once

#include <string>
#include <vector>

#include "zktest/process.h"

namespace zktest {

struct HubEndpoints {
    std::string wsUrl;
    std::string loginUrl;
    std::string driveUrl;
    std::string caPath;
};

// Reads DIR/hub.json; throws std::runtime_error when it is missing or not the hub's JSON.
HubEndpoints readHubDescription(const std::string& directory);

class HubProcess {
public:
    // Starts ZK_BIN_DIR/zkhub --dir `directory` plus `arguments` (give at least one --user) and
    // waits until it announced itself. Throws std::runtime_error (with the hub's standard error)
    // when it ends or stays silent for 20 seconds.
    static HubProcess start(const std::string& binDirectory, const std::string& directory,
                            const std::vector<std::string>& arguments);

    const HubEndpoints& endpoints() const { return _endpoints; }
    ChildProcess& process() { return _process; }
    const std::string& stdoutPath() const { return _stdoutPath; }
    const std::string& stderrPath() const { return _stderrPath; }

private:
    ChildProcess _process;
    HubEndpoints _endpoints;
    std::string _stdoutPath;
    std::string _stderrPath;
};

}  // namespace zktest
