// The shell runner: posix_spawn, a pipe, and a pidfd to notice the shell's end while a background
// command may still hold the pipe.
#include "childShell.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace rpi {

namespace {

// Closes a file descriptor when it goes out of scope.
class ScopedFd {
public:
    explicit ScopedFd(int fd) : _fd(fd) {}
    ~ScopedFd() { reset(); }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return _fd; }
    void reset() {
        if (_fd >= 0) {
            ::close(_fd);
        }
        _fd = -1;
    }

private:
    int _fd;
};

// At most this much is read per wake-up, so a command that writes without pause cannot keep the
// pump from noticing that the shell has ended.
constexpr size_t kReadPerWakeUp = 65536;

// Keeps output up to kShellOutputLimit and notes whether more came.
void appendKept(ShellRun& run, const char* bytes, size_t length) {
    const size_t room = kShellOutputLimit - run.output.size();
    run.output.append(bytes, std::min(length, room));
    run.truncated = run.truncated || length > room;
}

// Reads what the pipe holds now, up to `limit` bytes. Returns false at end of file or on an error.
bool readAvailable(int fd, bool keep, ShellRun& run, size_t limit) {
    char chunk[4096];
    for (size_t taken = 0; taken < limit;) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - taken));
        if (got > 0) {
            taken += static_cast<size_t>(got);
            if (keep) {
                appendKept(run, chunk, static_cast<size_t>(got));
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

// Pumps the pipe until its end of file, or until the shell behind `pidfd` has ended and the pipe
// is empty.
void pump(int pipeFd, int pidfd, bool keep, ShellRun& run) {
    for (;;) {
        pollfd watched[2] = {{pipeFd, POLLIN, 0}, {pidfd, POLLIN, 0}};
        const int ready = ::poll(watched, pidfd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[0].revents != 0 && !readAvailable(pipeFd, keep, run, kReadPerWakeUp)) {
            return;
        }
        if (pidfd >= 0 && watched[1].revents != 0) {
            // Everything the shell wrote before it ended is in the pipe already; a background
            // command that goes on writing must not keep us here, so take one pipe's worth.
            const int capacity = ::fcntl(pipeFd, F_GETPIPE_SZ);
            readAvailable(pipeFd, keep, run,
                          capacity > 0 ? static_cast<size_t>(capacity) : kReadPerWakeUp);
            return;
        }
    }
}

}  // namespace

ShellRun runShell(const std::string& commandLine, bool keepOutput) {
    ShellRun run;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return run;
    }
    ScopedFd readEnd(ends[0]);
    ScopedFd writeEnd(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    const char* argv[] = {"sh", "-c", commandLine.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    run.started = true;
    writeEnd.reset();  // only the shell and its children hold the write end now

    // Without a pidfd (a kernel older than 5.3) the pipe's end of file is the only signal left.
    ScopedFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
    pump(readEnd.get(), pidfd.get(), keepOutput, run);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return run;
}

}  // namespace rpi
