// Start-up, listeners, heartbeat thread and main loop of the agent.
#include "agent/agentSession.h"

#include <iostream>
#include <mutex>
#include <system_error>

#include "agent/agentExit.h"
#include "agent/discovery.h"
#include "agent/heartbeat.h"
#include "agent/onRequest.h"
#include "agent/shutdownSignal.h"
#include "agent/topicNames.h"
#include "rpishared/configManager.h"
#include "rpishared/zklogger.h"

namespace {

using namespace std::chrono_literals;

// Each turn of the main loop waits this long for SIGINT. The wait returns as soon as the signal
// arrives, so shutdown does not wait out the rest of the tick.
constexpr auto kTick = 2s;
// Once this much wall-clock time has passed since run began, every tick checks the IO connection.
// The loop ends with status 18 at the first tick that finds it closed; while a host holds it open,
// the agent keeps running.
constexpr auto kHourOfRunning = 3600s;
// A request still running at shutdown (an IO read, a shell command) gets this long to finish.
constexpr auto kHandlerDrain = 20s;

}  // namespace

// _client is built from fields of _settings, which works only because _settings is declared, and
// so initialised, before _client. Every request handler is handed the same buffer,
// kReceiveBufferSize bytes long.
agentSession::agentSession(agentSettings settings)
    : _settings(std::move(settings)),
      _gate(std::make_shared<handlerGate>()),
      _client(_settings.user, _settings.serial),
      _buffer(new unsigned char[kReceiveBufferSize]) {}

// If run has already torn down, teardown returns at once, so the session is wound down exactly
// once. This also covers a session left by an exception from connect or run.
agentSession::~agentSession() {
    teardown();
}

void agentSession::connect(std::pair<std::string, std::string> urls, vex::pubsub::VexToken token) {
    _client.connect(std::move(urls), std::move(token));
}

pubsubClient::Callback agentSession::guarded(const char* what, Handler handler) {
    auto gate = _gate;
    // The callback captures a copy of the gate's shared_ptr, not the session. A callback the
    // library starts after teardown therefore finds a live, closed gate and returns without
    // touching the session.
    return [gate, what, handler](std::string topic, std::string message) {
        if (!gate->enter()) {
            return;
        }
        try {
            handler(topic, message);
        } catch (const std::exception& e) {
            zkdebug::print(zklogger(), "% handler failed: %\n", what, e.what());
        } catch (...) {
            zkdebug::print(zklogger(), "% handler failed: unknown error\n", what);
        }
        // leave comes after both catch blocks, so a handler that throws still leaves the gate and
        // does not hold up drain.
        gate->leave();
    };
}

int agentSession::run() {
    // Each callback runs on a library thread of its own, so discovery and request handlers may run
    // at the same time as each other, the heartbeat and the main loop.
    _client.subscribe(discoveryTopic(_settings.user, topicName::kDiscovery),
                      guarded("discovery", [this](std::string& topic, std::string& message) {
                          answerDiscovery(topic, message, _settings.name, _client, _io,
                                          _settings.sessionExpiry);
                      }));
    _client.subscribe(_client.fullTopic(topicName::kRequest),
                      guarded("request", [this](std::string& topic, std::string& message) {
                          onRequest(topic, message, _settings.name, _settings.user,
                                    _settings.serial, _settings.deployEnabled,
                                    _settings.missingLibs, _settings.displayUserName, _client, _io,
                                    _settings.sessionExpiry, _buffer);
                      }));
    try {
        // std::thread reports a failed start as std::system_error. The 16 stays in _status, so the
        // destructor's teardown uses it should a handler fail to drain.
        _heartbeat = std::thread([this] { heartbeat(_client, _io, _stop); });
    } catch (const std::system_error&) {
        zkdebug::print(zklogger(), "error starting heartbeat thread\n");
        return _status = 16;
    }

    // Until here _status is 1. From now on the loop ends with 0, unless the hour check sets 18.
    _status = 0;
    const auto start = std::chrono::system_clock::now();
    while (running) {
        if (std::chrono::system_clock::now() - start >= kHourOfRunning) {
            // Like every caller of ioConnection, this holds its mutex around the call.
            std::lock_guard<std::mutex> lock(_io._mutex);
            if (!_io.isConnected()) {
                _status = 18;
                break;
            }
        }
        if (shutdownSignal::waitFor(kTick)) {
            break;
        }
    }
    // The signal is logged here rather than in the handler, which must not call the logger.
    if (shutdownSignal::caught() != 0) {
        zkdebug::print(zklogger(), "\n!!! CAUGHT SIGNAL % !!!\n", shutdownSignal::caught());
    }
    teardown();
    return _status;
}

void agentSession::teardown() {
    if (_tornDown) {
        return;
    }
    _tornDown = true;
    // The order matters. The latch wakes the heartbeat out of its waits, and the closed gate turns
    // away new callbacks. The IO connection is closed under its mutex, between single calls of
    // other threads. Only then is the heartbeat joined and the handlers drained.
    _stop.trigger();
    _gate->close();
    {
        std::lock_guard<std::mutex> lock(_io._mutex);
        _io.close();
    }
    if (_heartbeat.joinable()) {
        _heartbeat.join();
    }
    // If a handler is still inside after 20 seconds, the process ends at once with _status.
    // Returning would destroy members that handler still uses.
    if (!_gate->drain(kHandlerDrain)) {
        endProcess(_status);
    }
    std::cout.flush();
}

int runAgent() {
    // Installed first, so a SIGINT during the reads or the connection clears running. run then
    // skips the loop and returns 0 after teardown.
    shutdownSignal::install();
    const configManager config("/etc/opt/zk");
    const vex::pubsub::VexToken token = config.readCredentials();
    agentSettings settings;
    settings.user = token.getUser();
    settings.sessionExpiry = token.getSessionExpiry();
    settings.serial = config.readSerialNumber();
    settings.name = config.readConfig("name");
    // Deploy is enabled only when the value is exactly "enable".
    settings.deployEnabled = config.readConfig("deploy") == "enable";
    settings.missingLibs = config.readConfig("missinglibs");
    settings.displayUserName = config.readConfig("displayusername");
    // The name is checked only after every read, and a missing one returns 3 before any connection
    // is made.
    if (settings.name.empty()) {
        std::cout << "Run 'sudo zemrak-rpi-setup --name' to reconfigure your settings."
                  << std::endl;
        return 3;
    }
    agentSession session(std::move(settings));
    session.connect(config.readServerURLs(), token);
    return session.run();
}
