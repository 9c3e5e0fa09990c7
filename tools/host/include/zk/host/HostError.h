// Why a host operation failed, in the classes zkhost turns into its exit statuses.
#pragma once

#include <stdexcept>
#include <string>

namespace zk::host {

enum class Failure {
    Usage = 2,      // the command or its arguments cannot be taken
    Hub = 3,        // hub file unreadable, login refused, service unreachable, publish unconfirmed
    NoBoard = 4,    // no board answered discovery, or several did and none was chosen
    NoAnswer = 5,   // the board did not answer within the time-out
    Refused = 6,    // the board answered with a failure (status byte, refused shell command)
    BadAnswer = 7,  // the answer could not be read (not "s"/"b", bad Base64, garbled packet)
};

class HostError : public std::runtime_error {
public:
    HostError(Failure failure, const std::string& message)
        : std::runtime_error(message), _failure(failure) {}

    Failure failure() const { return _failure; }
    // The process exit status that stands for this failure.
    int exitStatus() const { return static_cast<int>(_failure); }

private:
    Failure _failure;
};

}  // namespace zk::host
