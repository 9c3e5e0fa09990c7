// Starting the agent's end-to-end world.
#include "agentWorld.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "rpishared/tokenEncryptor.h"
#include "zktest/ports.h"

namespace agente2e {

// ZK_BIN_DIR is a build-time macro naming the directory of the built programs.
std::string binary(const std::string& name) {
    return std::string(ZK_BIN_DIR) + "/" + name;
}

// The hub runs with one account made from kUser and kPassword. Its stdout and stderr go to files
// beside the directory, not inside it.
Hub::Hub(const std::string& directory, const std::vector<std::string>& extraArguments) {
    std::vector<std::string> argv = {binary("zkhub"), "--dir", directory, "--user",
                                     kUser + ":" + kPassword};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    zktest::ChildProcess::Options options;
    options.stdoutPath = directory + ".out";
    options.stderrPath = directory + ".err";
    _process = zktest::ChildProcess::start(argv, options);
    // hub.json is read only after "ws_url" appears on stdout. If it does not appear within 30 s,
    // the constructor throws with the hub's stderr.
    if (!zktest::waitForFileContaining(directory + ".out", "ws_url", 30s)) {
        throw std::runtime_error("zkhub did not start: " + zktest::readFile(directory + ".err"));
    }
    _address = zk::host::HubAddress::fromHubFile(directory + "/hub.json");
}

Board::Board(std::string root) : _root(std::move(root)) {}

namespace {

// Parent directories are created first. The file is written in binary mode and truncated, so
// encrypted token bytes are stored unchanged.
void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace

// The text imitates a cpuinfo listing whose Serial line carries the given serial number.
void Board::writeCpuinfo(const std::string& serial) const {
    writeFile(path("/proc/cpuinfo"),
              "processor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l)\n\nHardware\t: BCM2835\n"
              "Serial\t\t: " +
                  serial + "\nModel\t\t: Raspberry Pi 3 Model B Rev 1.2\n");
}

void Board::writeSettings(const std::string& content) const {
    writeFile(path("/etc/opt/zk/raspi.config"), content);
}

void Board::writeServer(const std::string& wsUrl, const std::string& loginUrl) const {
    writeFile(path("/etc/opt/zk/raspi.server"), wsUrl + "\n" + loginUrl + "\n");
}

// The token is encrypted with the serial passed here. A serial different from the one in
// writeCpuinfo gives a file the board cannot decrypt, which ends the reader with status 8.
void Board::saveToken(const vex::pubsub::VexToken& token, const std::string& serial) const {
    writeFile(path("/etc/opt/zk/pubsubcode"), tokenEncryptor().AES256encrypt(serial, token));
}

// The first readable libfaketime candidate is returned. The empty string means none was found, and
// the agent then runs on the real clock.
std::string fakeTimeLibrary() {
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                                  "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
                                  "/usr/lib/arm-linux-gnueabihf/faketime/libfaketimeMT.so.1",
                                  "/usr/lib/faketime/libfaketimeMT.so.1"}) {
        if (access(candidate, R_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

Agent::Agent(const Board& board, const std::string& directory, const std::string& caFile)
    : _stdout(directory + "/agent.out"),
      _stderr(directory + "/agent.err"),
      _clockFile(directory + "/agent.clock") {
    zktest::ChildProcess::Options options;
    options.stdoutPath = _stdout;
    options.stderrPath = _stderr;
    // ZK_SYSROOT points the agent at this board's root directory.
    options.environment["ZK_SYSROOT"] = board.root();
    options.environment["SSL_CERT_FILE"] = caFile;
    const std::string fakeTime = fakeTimeLibrary();
    if (!fakeTime.empty()) {
        // The clock file starts at an offset of "+0", so the agent begins on real time.
        writeFile(_clockFile, "+0\n");
        options.environment["LD_PRELOAD"] = fakeTime;
        options.environment["FAKETIME_TIMESTAMP_FILE"] = _clockFile;
        // This turns off libfaketime's caching of the timestamp file, so each stepClock write
        // takes effect at once.
        options.environment["FAKETIME_NO_CACHE"] = "1";
        // Only the wall clock moves: waits and time-outs keep running on the real monotonic one.
        options.environment["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Preloading libfaketime ahead of the sanitizer runtime trips ASan's link-order check,
        // which this option turns off. Existing options are kept: "detect_leaks=1" becomes
        // "detect_leaks=1:verify_asan_link_order=0", and unset or empty gives only the new option.
        options.environment["ASAN_OPTIONS"] =
            std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    }
    _process = zktest::ChildProcess::start({binary("zkpubsubclient")}, options);
}

std::string Agent::output() const {
    return zktest::readFile(_stdout);
}

std::string Agent::errors() const {
    return zktest::readFile(_stderr);
}

bool Agent::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    return zktest::waitForFileContaining(_stdout, text, timeout);
}

// The offset is measured from the real clock and does not add up. For example, stepClock(60) and
// then stepClock(120) leaves the agent 120 s ahead, not 180 s.
void Agent::stepClock(int seconds) const {
    if (fakeTimeLibrary().empty()) {
        throw std::runtime_error("libfaketime is not installed");
    }
    writeFile(_clockFile, "+" + std::to_string(seconds) + "\n");
}

// The result is -1 when the agent has not ended within the time-out.
int Agent::exitStatus(std::chrono::milliseconds timeout) {
    return _process.wait(timeout).value_or(-1);
}

zktest::ChildProcess startIoServer(const std::string& directory) {
    zktest::ChildProcess::Options options;
    options.stdoutPath = directory + "/ioserver.out";
    options.stderrPath = directory + "/ioserver.err";
    // ZK_BOARD=sim is set and port 18834 is passed. The server counts as started only once its
    // stdout shows "the bind ret is" within 10 s.
    options.environment["ZK_BOARD"] = "sim";
    auto server = zktest::ChildProcess::start({binary("zkioserver"), "18834"}, options);
    if (!zktest::waitForFileContaining(options.stdoutPath, "the bind ret is", 10s)) {
        throw std::runtime_error("zkioserver did not start: " +
                                 zktest::readFile(options.stderrPath));
    }
    return server;
}

// This builds the expected answer to a discovery for host version 24.2.0. For example, code "1"
// gives "<serial>&<name>&24.2.0&1;".
std::string discoveryAnswer(const std::string& code) {
    return kSerial + "&" + kBoardName + "&24.2.0&" + code + ";";
}

// The order matters: the hub must run before logging in, and the login supplies the user and token
// that saveToken encrypts with the same serial that writeCpuinfo writes.
AgentWorld::AgentWorld(bool withIoServer) {
    hub = std::make_unique<Hub>(dir.file("hub"));
    token = zk::host::HostSession::login(hub->address(), kUser, kPassword);
    board = std::make_unique<Board>(dir.file("root"));
    board->writeCpuinfo(kSerial);
    board->writeSettings("name=" + kBoardName +
                         "\ndebug=enable\nmissinglibs=libcamera\ndisplayusername=Ann Example\n");
    board->writeServer(hub->address().wsUrl, hub->address().loginUrl);
    // A month ahead: the hub's own tokens last a day, which the board would report as expiring.
    board->saveToken(
        vex::pubsub::VexToken(token.getUser(), token.getVexToken(),
                              std::chrono::system_clock::now() + std::chrono::hours(24 * 30)));
    if (withIoServer) {
        ioServer = startIoServer(dir.path());
    }
}

AgentWorld::~AgentWorld() {
    // The host session is closed first, so the agent is stopped with no host attached.
    host.reset();
    if (agent) {
        // The orderly end, so the sanitizers also see the agent's teardown.
        if (agent->process().running()) {
            // SIGINT gives the agent an orderly end. After 30 s without an exit, the test fails
            // and the process is stopped by force.
            agent->process().signal(SIGINT);
            if (!agent->process().wait(30s)) {
                ADD_FAILURE() << "the agent did not end on SIGINT";
                agent->process().stop();
            }
        }
        const std::string errors = agent->errors();
        // After the agent ends, its stderr must hold no sanitizer report or undefined-behaviour
        // runtime error.
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    }
}

void AgentWorld::startAgent() {
    agent = std::make_unique<Agent>(*board, dir.path(), hub->address().caFile);
    const std::string listening =
        "subscribed to /" + token.getUser() + "/pi/" + kSerial + "/request";
    // The agent must first print its subscription to the request topic within 30 s, then its
    // heartbeat thread within 5 s more. A failure is recorded without stopping the test.
    if (!agent->waitForOutput(listening, 30s) ||
        !agent->waitForOutput("started heartbeat thread", 5s)) {
        ADD_FAILURE() << "the agent did not start:\n"
                      << agent->output() << zktest::readFile(dir.file("agent.err"));
    }
}

void AgentWorld::connectHost(bool answerHeartbeats) {
    zk::host::HostSession::Options options;
    options.answerHeartbeats = answerHeartbeats;
    // answerHeartbeats is passed through to the host session. useBoard then aims it at this
    // world's serial.
    host = std::make_unique<zk::host::HostSession>(hub->address(), token, options);
    host->useBoard(kSerial);
}

std::vector<std::string> AgentWorld::discover(const std::string& message,
                                              std::chrono::milliseconds wait) {
    return host->discoverRaw(message, wait);
}

bool AgentWorld::waitForAvailability(const std::string& code, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each round waits 1 s for answers. Success needs exactly one answer equal to the expected
        // code, and the last round may end up to about a second past the deadline.
        const auto answers = discover("24.2.0", 1000ms);
        if (answers.size() == 1 && answers.front() == discoveryAnswer(code)) {
            return true;
        }
    }
    return false;
}

}  // namespace agente2e
