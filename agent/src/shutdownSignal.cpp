// SIGINT through a self-pipe: the handler writes one byte, the main loop polls for it.
#include "agent/shutdownSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

std::atomic<bool> running{true};

namespace shutdownSignal {
namespace {

int wakeRead = -1;
int wakeWrite = -1;
volatile std::sig_atomic_t caughtSignal = 0;

}  // namespace

void install() {
    if (wakeRead == -1) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::system_error(errno, std::generic_category(), "signal pipe");
        }
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted system calls, so a signal never fails a socket or file call elsewhere.
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigaction SIGINT");
    }
}

void onSignal(int signal) {
    const int savedErrno = errno;
    caughtSignal = signal;
    running = false;
    if (wakeWrite != -1) {
        const char byte = 1;
        (void)!::write(wakeWrite, &byte, 1);
    }
    errno = savedErrno;
}

bool waitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd wake{wakeRead, POLLIN, 0};
        // A wait cut short by another signal goes on for the time that is left.
        if (poll(&wake, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
    }
    return !running;
}

int caught() {
    return caughtSignal;
}

}  // namespace shutdownSignal
