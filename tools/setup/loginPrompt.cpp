// Reading the login, with the password kept off the screen at a terminal.
#include "loginPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace zksetup {
namespace {

// Echo off on standard input while the object lives.
class hiddenInput {
public:
    // When standard input is not a terminal, tcgetattr fails and _active stays false, so nothing
    // is changed or restored.
    hiddenInput() {
        _active = tcgetattr(STDIN_FILENO, &_saved) == 0;
        if (_active) {
            termios quiet = _saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH throws away input typed but not yet read before echo goes off.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    // The saved settings come back whenever the scope is left, including when the read throws.
    ~hiddenInput() {
        if (_active) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &_saved);
        }
    }
    hiddenInput(const hiddenInput&) = delete;
    hiddenInput& operator=(const hiddenInput&) = delete;

private:
    termios _saved{};
    bool _active = false;
};

// One trailing '\r' is dropped, so CR LF lines read the same as LF lines. Gives false at end of
// input or on a stream error.
bool readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> askLogin(std::istream& in, bool terminal) {
    std::string user;
    std::string password;
    if (terminal) {
        std::cout << "User ID or email address: " << std::flush;
    }
    // An empty password is accepted; only a missing line or an empty user id gives nothing.
    if (!readLine(in, user) || user.empty()) {
        return std::nullopt;
    }
    if (terminal) {
        std::cout << "Password: " << std::flush;
        // Echo is off only for the password read and comes back when this block ends.
        hiddenInput hidden;
        const bool read = readLine(in, password);
        // With echo off, the user's Enter does not show, so a newline is written to leave the
        // prompt line.
        std::cout << std::endl;
        if (!read) {
            return std::nullopt;
        }
    } else if (!readLine(in, password)) {
        return std::nullopt;
    }
    return std::make_pair(user, password);
}

}  // namespace zksetup
