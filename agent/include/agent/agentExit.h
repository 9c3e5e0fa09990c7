// How the agent ends on a fatal condition.
#pragma once

#include <stdexcept>
#include <string>

// A fatal condition met on the main thread: unwinds to main, which releases what it owns and
// returns `status`.
class agentExit : public std::runtime_error {
public:
    explicit agentExit(int status)
        : std::runtime_error("agent exit with status " + std::to_string(status)), _status(status) {}
    int status() const { return _status; }

private:
    int _status;
};

// For fatal conditions met on other threads (the library's, the heartbeat's): flushes standard
// output and ends the process at once, without running destructors under threads that still use
// the objects.
[[noreturn]] void endProcess(int status);
