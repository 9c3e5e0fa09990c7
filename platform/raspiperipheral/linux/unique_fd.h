// A file descriptor owned by one object and closed with it.
#pragma once

#include <unistd.h>

namespace zk::peripheral::linux_board {

// Owns at most one descriptor. Moves hand it over and leave the source at -1, so only one object
// ever closes a given descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : _fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : _fd(other._fd) { other._fd = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // Guards self-move. Without it, reset would close this object's own descriptor and then
        // keep the closed number.
        if (this != &other) {
            reset(other._fd);
            other._fd = -1;
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }
    // Closes the current descriptor before taking the new one. Passing the descriptor already held
    // therefore closes it and then keeps the closed number.
    void reset(int fd = -1) {
        if (_fd >= 0) {
            ::close(_fd);
        }
        _fd = fd;
    }

private:
    int _fd = -1;
};

}  // namespace zk::peripheral::linux_board
