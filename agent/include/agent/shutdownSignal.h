// SIGINT, the agent's orderly end. The handler only records the signal; the main loop notices it
// and writes the log line, since the logger is not safe to call from a signal handler.
#pragma once

#include <atomic>
#include <chrono>

// Cleared by SIGINT; read by the main loop and the heartbeat.
extern std::atomic<bool> running;

namespace shutdownSignal {

// Installs onSignal for SIGINT (the only signal the agent handles). Throws std::system_error
// when the wake-up pipe cannot be made.
void install();

// The handler: clears `running`, records the signal and wakes waitFor. Async-signal-safe.
void onSignal(int signal);

// Waits up to `timeout` for SIGINT; true when it has arrived (now or before).
bool waitFor(std::chrono::milliseconds timeout);

// The number of the signal caught, or 0.
int caught();

}  // namespace shutdownSignal
