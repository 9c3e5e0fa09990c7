// Child processes for end-to-end tests.
#include "zktest/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zktest {
namespace {

// Maps a waitpid status to one number: the exit code, or 128 plus the signal, so SIGTERM (15)
// gives 143; any other status gives -1.
int decodeStatus(int raw) {
    if (WIFEXITED(raw)) {
        return WEXITSTATUS(raw);
    }
    if (WIFSIGNALED(raw)) {
        return 128 + WTERMSIG(raw);
    }
    return -1;
}

// Runs only in the forked child: when open fails, _exit ends the child with 126 without running
// the parent's exit handlers; 0644 matters only together with O_CREAT.
void redirect(const std::string& path, int targetFd, int flags) {
    const std::string target = path.empty() ? "/dev/null" : path;
    const int fd = open(target.c_str(), flags, 0644);
    if (fd < 0) {
        _exit(126);
    }
    dup2(fd, targetFd);
    close(fd);
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : _pid(other._pid), _status(other._status) {
    other._pid = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // A child still owned and not yet reaped is stopped before being replaced.
        if (_pid > 0 && !_status) {
            stop();
        }
        _pid = other._pid;
        _status = other._status;
        other._pid = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (_pid > 0 && !_status) {
        stop(std::chrono::milliseconds(1000));
    }
}

ChildProcess ChildProcess::start(const std::vector<std::string>& argv, const Options& options) {
    if (argv.empty()) {
        throw std::runtime_error("ChildProcess: empty command line");
    }
    // The pointers refer to argv's own strings and are gathered before fork, so the child only has
    // to pass them to execvp.
    std::vector<char*> cargv;
    for (const auto& a : argv) {
        cargv.push_back(const_cast<char*>(a.c_str()));
    }
    cargv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    }
    if (pid == 0) {
        setpgid(0, 0);
        // The environment is changed before exec, so execvp looks argv[0] up on the child's PATH.
        for (const auto& [name, value] : options.environment) {
            if (value == kUnsetVariable) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        // Redirects come before chdir, so relative output paths resolve against the parent's
        // working directory.
        redirect(options.stdinPath, STDIN_FILENO, O_RDONLY);
        redirect(options.stdoutPath, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(options.stderrPath, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        execvp(cargv[0], cargv.data());
        // Reached only when exec failed; 127 sets it apart from the 126 of a failed redirect or
        // chdir.
        _exit(127);
    }
    ChildProcess child;
    child._pid = pid;
    return child;
}

bool ChildProcess::running() {
    if (_pid <= 0 || _status) {
        return false;
    }
    int raw = 0;
    // WNOHANG returns 0 while the child runs; once it returns the pid the status is cached, since
    // a reaped child cannot be waited for again.
    const pid_t r = waitpid(_pid, &raw, WNOHANG);
    if (r == _pid) {
        _status = decodeStatus(raw);
        return false;
    }
    return true;
}

void ChildProcess::signal(int sig) {
    // No signal once the status is known, since the pid may then belong to another process.
    if (_pid > 0 && !_status) {
        kill(_pid, sig);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (_pid <= 0) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms; for a live pid running() returns false only after storing _status, so
    // leaving the loop always yields a status.
    while (!_status) {
        if (!running()) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return _status;
}

// A known status is returned at once; otherwise SIGTERM, the grace period, then SIGKILL with five
// more seconds, and -1 if even that brings no status.
int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (_pid <= 0) {
        return -1;
    }
    if (_status) {
        return *_status;
    }
    signal(SIGTERM);
    if (auto status = wait(grace)) {
        return *status;
    }
    signal(SIGKILL);
    auto status = wait(std::chrono::milliseconds(5000));
    return status ? *status : -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Reads the whole file again on each 10 ms poll and checks once before looking at the deadline, so
// even a zero time-out checks once.
bool waitForFileContaining(const std::string& path, const std::string& text,
                           std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (readFile(path).find(text) != std::string::npos) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace zktest
