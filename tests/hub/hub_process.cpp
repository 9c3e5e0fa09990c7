// Starting zkhub for tests.
#include "zktest/hub_process.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

namespace zktest {

// Any parse failure or missing key is rethrown as std::runtime_error carrying the directory and
// the raw file text, so a failed start shows what the hub actually wrote.
HubEndpoints readHubDescription(const std::string& directory) {
    std::string text = readFile(directory + "/hub.json");
    try {
        Poco::JSON::Parser parser;
        auto root = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
        // The braces fill HubEndpoints by position (wsUrl, loginUrl, driveUrl, caPath), so
        // reordering the struct's fields would silently swap these values.
        return {root->getValue<std::string>("ws_url"), root->getValue<std::string>("login_url"),
                root->getValue<std::string>("drive_url"), root->getValue<std::string>("ca")};
    } catch (const std::exception& e) {
        throw std::runtime_error("no hub description in " + directory + ": " + text);
    }
}

HubProcess HubProcess::start(const std::string& binDirectory, const std::string& directory,
                             const std::vector<std::string>& arguments) {
    HubProcess hub;
    // The log files sit beside the hub directory, named after it, not inside it.
    hub._stdoutPath = directory + ".stdout";
    hub._stderrPath = directory + ".stderr";
    // A hub.json left by an earlier run in the same directory would end the wait below at once
    // with stale endpoints, so it is removed before the child starts.
    std::remove((directory + "/hub.json").c_str());
    std::vector<std::string> argv = {binDirectory + "/zkhub", "--dir", directory};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess::Options options;
    options.stdoutPath = hub._stdoutPath;
    options.stderrPath = hub._stderrPath;
    hub._process = ChildProcess::start(argv, options);

    // The description is written only once every service listens, and replaced atomically.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // The file's presence is the readiness signal; it is checked before liveness, so a hub
        // that announced itself and then exited still counts as started.
        if (::access((directory + "/hub.json").c_str(), R_OK) == 0) {
            hub._endpoints = readHubDescription(directory);
            return hub;
        }
        if (!hub._process.running()) {
            throw std::runtime_error("zkhub ended at start: " + readFile(hub._stderrPath));
        }
        // Polls every 20 ms until the 20-second deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("zkhub did not announce itself: " + readFile(hub._stderrPath));
}

}  // namespace zktest
