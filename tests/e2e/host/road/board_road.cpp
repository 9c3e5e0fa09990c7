// Starting and stopping the programs of the board road, and running zkhost once.
#include "zktest/board_road.h"

#include <signal.h>

#include <atomic>
#include <stdexcept>

namespace zktest {
namespace {

// Bounds each setup step and each wait for a started program to report readiness.
constexpr auto kStartWait = std::chrono::seconds(20);

// Text for the sysroot's proc/cpuinfo; only the Serial line varies, carrying the road's serial
// number.
std::string cpuinfo(const std::string& serial) {
    return "processor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n"
           "Revision\t: a02082\nSerial\t\t: " +
           serial + "\nModel\t\t: simulated board\n";
}

// Runs a program to its end; throws with its output when it fails.
void runStep(const std::string& what, const std::vector<std::string>& argv,
             ChildProcess::Options options, const TempDir& dir) {
    // Shared by every call, so each step writes its own pair of output files. It is atomic so
    // concurrent calls still get distinct numbers.
    static std::atomic<int> counter{0};
    const std::string base = dir.file("step" + std::to_string(++counter));
    options.stdoutPath = base + ".out";
    options.stderrPath = base + ".err";
    auto process = ChildProcess::start(argv, options);
    const auto status = process.wait(kStartWait);
    // No status means the step outlasted kStartWait. Both that and a nonzero status throw with the
    // step's output and error text.
    if (!status || *status != 0) {
        throw std::runtime_error(
            what + " failed (status " + (status ? std::to_string(*status) : std::string("none")) +
            "): " + readFile(options.stdoutPath) + readFile(options.stderrPath));
    }
}

}  // namespace

std::unique_ptr<BoardRoad> BoardRoad::start(const std::string& binDirectory,
                                            BoardRoadOptions options) {
    // The constructor is private, so make_unique cannot be used. Holding the road in a unique_ptr
    // from here on means a throw below runs the destructor and stops whatever was already started.
    std::unique_ptr<BoardRoad> road(new BoardRoad());
    road->_options = options;
    road->_binDirectory = binDirectory;
    const TempDir& dir = road->_dir;
    dir.write("root/proc/cpuinfo", cpuinfo(options.serial));
    dir.write("root/etc/opt/zk/.keep", "");

    // The hub comes first: setup needs its websocket and login URLs, and the board logs in with
    // this same user and password.
    road->_hub = HubProcess::start(binDirectory, dir.file("hub"),
                                   {"--user", options.user + ":" + options.password});
    const auto& hub = road->_hub.endpoints();

    ChildProcess::Options env;
    env.environment = road->environment();
    // Names the board and points it at the hub. This comes before --login, which reads the user
    // and password as two lines of standard input.
    runStep("zemrak-rpi-setup --name --server",
            {binDirectory + "/zemrak-rpi-setup", "--name", options.boardName, "--server", hub.wsUrl,
             hub.loginUrl},
            env, dir);
    ChildProcess::Options login = env;
    login.stdinPath = dir.write("login.txt", options.user + "\n" + options.password + "\n");
    runStep("zemrak-rpi-setup --login", {binDirectory + "/zemrak-rpi-setup", "--login"}, login,
            dir);

    ChildProcess::Options io = env;
    io.environment["ZK_BOARD"] = "sim";
    io.stdoutPath = dir.file("ioserver.out");
    io.stderrPath = dir.file("ioserver.err");
    // The IO server listens on 18834, the port the agent sends IO requests to, and it is started
    // before the agent.
    road->_ioServer = ChildProcess::start({binDirectory + "/zkioserver", "18834"}, io);
    // "the bind ret is" appears once the IO server has tried to bind; a negative value after it
    // means the bind failed.
    if (!waitForFileContaining(io.stdoutPath, "the bind ret is", kStartWait)) {
        throw std::runtime_error("zkioserver did not start: " + readFile(io.stderrPath));
    }
    // Another IO server on the port would take the agent's requests: stop here instead.
    if (readFile(io.stdoutPath).find("the bind ret is -") != std::string::npos) {
        throw std::runtime_error("port 18834 is in use by another program");
    }

    ChildProcess::Options agent = env;
    agent.stdoutPath = dir.file("agent.out");
    agent.stderrPath = dir.file("agent.err");
    road->_agent = ChildProcess::start({binDirectory + "/zkpubsubclient"}, agent);
    // start returns only after the agent prints this line, so callers never meet an agent that is
    // still starting.
    if (!waitForFileContaining(agent.stdoutPath, "zkpubsubclient is running.", kStartWait)) {
        throw std::runtime_error("the agent did not start: " + readFile(agent.stdoutPath) +
                                 readFile(agent.stderrPath));
    }
    return road;
}

BoardRoad::~BoardRoad() {
    // The agent is not running if start threw before launching it. Otherwise SIGINT lets it end on
    // its own, with 15 s allowed before it is stopped outright.
    if (_agent.running()) {
        _agent.signal(SIGINT);
        if (!_agent.wait(std::chrono::seconds(15))) {
            _agent.stop();
        }
    }
    _ioServer.stop();
    _hub.process().stop();
}

std::string BoardRoad::hubFile() const {
    return _dir.file("hub/hub.json");
}

zk::host::HubAddress BoardRoad::hubAddress() const {
    return zk::host::HubAddress::fromHubFile(hubFile());
}

std::map<std::string, std::string> BoardRoad::environment() const {
    // ZK_SYSROOT points the programs at the road's root directory with the cpuinfo written in
    // start; SSL_CERT_FILE points them at the hub's certificate authority.
    return {{"ZK_SYSROOT", _dir.file("root")}, {"SSL_CERT_FILE", _hub.endpoints().caPath}};
}

std::string BoardRoad::agentOutput() const {
    return readFile(_dir.file("agent.out"));
}

std::unique_ptr<zk::host::HostSession> BoardRoad::hostSession(
    zk::host::HostSession::Options options) const {
    const auto hub = hubAddress();
    // Each call logs in afresh and uses the road's serial, so no discovery is needed.
    auto token = zk::host::HostSession::login(hub, _options.user, _options.password);
    auto session = std::make_unique<zk::host::HostSession>(hub, std::move(token), options);
    session->useBoard(_options.serial);
    return session;
}

HostRun runHost(const std::string& binDirectory, const std::vector<std::string>& arguments,
                const std::string& script, const std::map<std::string, std::string>& environment,
                std::chrono::milliseconds timeout) {
    TempDir dir;
    ChildProcess::Options options;
    options.environment = environment;
    // The script file is written even when empty, so zkhost always gets a standard input that
    // ends.
    options.stdinPath = dir.write("script", script);
    options.stdoutPath = dir.file("out");
    options.stderrPath = dir.file("err");
    std::vector<std::string> argv = {binDirectory + "/zkhost"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto process = ChildProcess::start(argv, options);
    HostRun run;
    const auto status = process.wait(timeout);
    // A run still going after `timeout` is stopped and reported as status -1, and whatever it
    // wrote up to then is still read.
    if (!status) {
        process.stop();
    }
    run.status = status ? *status : -1;
    run.out = readFile(options.stdoutPath);
    run.err = readFile(options.stderrPath);
    return run;
}

}  // namespace zktest
