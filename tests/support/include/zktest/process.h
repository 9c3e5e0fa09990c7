// A child process for end-to-end tests: started with extra environment, its output captured in
// files, stopped by signal, and always reaped (killed if still running) when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zktest {

class ChildProcess {
public:
    struct Options {
        std::map<std::string, std::string> environment;  // set (or, with value "\x01unset", removed)
        std::string stdoutPath;                          // empty: /dev/null
        std::string stderrPath;                          // empty: /dev/null
        std::string stdinPath;                           // empty: /dev/null
        std::string workingDirectory;                    // empty: inherit
    };

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    // Starts argv[0] (a path, or a name looked up on PATH). Throws std::runtime_error on failure.
    static ChildProcess start(const std::vector<std::string>& argv, const Options& options = {});

    pid_t pid() const { return _pid; }
    bool running();
    void signal(int sig);

    // Waits for the end; returns the exit status (128 + n for death by signal n), or nothing when
    // the time-out passed first.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // SIGTERM, a short grace, then SIGKILL; returns the exit status.
    int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

private:
    pid_t _pid = -1;
    std::optional<int> _status;
};

// Marker value for Options::environment that removes a variable instead of setting it.
inline const std::string kUnsetVariable = "\x01unset";

// Reads a whole file ("" when it does not exist).
std::string readFile(const std::string& path);
// Polls `path` until it contains `text`; false when the time-out passes first.
bool waitForFileContaining(const std::string& path, const std::string& text,
                           std::chrono::milliseconds timeout);

}  // namespace zktest
