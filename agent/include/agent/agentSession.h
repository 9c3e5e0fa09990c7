// The running agent: what main reads at start-up, the objects it owns for the life of the
// process, the listeners, the heartbeat thread and the 2-second main loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "agent/handlerGate.h"
#include "agent/ioConnection.h"
#include "agent/pubsubClient.h"
#include "agent/stopLatch.h"
#include "vex/pubsub/VexToken.h"

// The values read once at start-up and kept for the life of the process.
struct agentSettings {
    std::string user;
    std::chrono::system_clock::time_point sessionExpiry;
    std::string serial;
    std::string name;
    bool deployEnabled = false;
    std::string missingLibs;
    std::string displayUserName;
};

class agentSession {
public:
    explicit agentSession(agentSettings settings);
    // Ends the heartbeat, closes the IO connection and waits for the listener threads still
    // running before anything they use is released. Should one not finish in time, the process
    // ends with the session's status instead of releasing objects under it.
    ~agentSession();
    agentSession(const agentSession&) = delete;
    agentSession& operator=(const agentSession&) = delete;

    // Connects to the publish/subscribe service; throws agentExit(14) on failure.
    void connect(std::pair<std::string, std::string> urls, vex::pubsub::VexToken token);

    // Subscribes discovery and requests, starts the heartbeat and ticks every 2 seconds until
    // SIGINT (0), or the first tick after an hour of running at which the IO connection is
    // closed (18). 16 when the heartbeat thread cannot start.
    int run();

private:
    using Handler = std::function<void(std::string& topic, std::string& message)>;

    // Runs `handler` only while the gate is open, and catches and logs what it throws: a failed
    // request must never end the agent.
    pubsubClient::Callback guarded(const char* what, Handler handler);
    void teardown();

    agentSettings _settings;
    std::shared_ptr<handlerGate> _gate;
    pubsubClient _client;
    ioConnection _io;
    std::unique_ptr<unsigned char[]> _buffer;
    stopLatch _stop;
    std::thread _heartbeat;
    int _status = 1;
    bool _tornDown = false;
};

// The agent's main: reads the configuration and the saved token (ending the process with 3, 6 or
// 8 when they are missing or unreadable), then runs a session. Returns the exit status.
int runAgent();
