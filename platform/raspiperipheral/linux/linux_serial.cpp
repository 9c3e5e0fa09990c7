// Serial ports through termios: raw mode, non-blocking descriptor, and waits bounded by poll()
// so a silent line never holds the caller for longer than the contract allows.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <chrono>

#include "bus_rules.h"
#include "linux/linux_board.h"
#include "linux/unique_fd.h"
#include "zk/paths.h"

namespace zk::peripheral::linux_board {
namespace {

struct BaudSpeed {
    uint32_t baud;
    speed_t speed;
};

// The only rates accepted: each one maps to its termios speed constant, and any other rate is
// refused.
constexpr BaudSpeed kBaudSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}};

// Searches the table in order, so 115200 gives B115200 and true, while 14400 is not listed and
// gives false.
bool speedOfBaud(uint32_t baud, speed_t* speed) {
    for (const BaudSpeed& entry : kBaudSpeeds) {
        if (entry.baud == baud) {
            *speed = entry.speed;
            return true;
        }
    }
    return false;
}

// A speed missing from the table is reported as 9600.
uint32_t baudOfSpeed(speed_t speed) {
    for (const BaudSpeed& entry : kBaudSpeeds) {
        if (entry.speed == speed) {
            return entry.baud;
        }
    }
    return 9600;
}

using Clock = std::chrono::steady_clock;

// A deadline already passed gives 0, which waitFor takes as timed out.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

class LinuxSerialPort : public SerialPort {
public:
    // The error counters are snapshotted at open, so lineStatus reports only parity and frame
    // errors that happen after it. Without TIOCGICOUNT support, those errors are never reported.
    LinuxSerialPort(UniqueFd fd, uint32_t baud) : _fd(std::move(fd)), _baud(baud) {
        _haveCounts = ioctl(_fd.get(), TIOCGICOUNT, &_counts) == 0;
    }

    ZK_SCI_Status_Type setFlowControl(bool rtsCts) override {
        return change([rtsCts](termios* t) {
            if (rtsCts) {
                t->c_cflag |= CRTSCTS;
            } else {
                t->c_cflag &= ~CRTSCTS;
            }
        });
    }

    // An unlisted rate is refused before the port is touched. _baud changes only on success
    // because it sizes the read and write deadlines.
    ZK_SCI_Status_Type setBaudrate(uint32_t baud) override {
        speed_t speed = 0;
        if (!speedOfBaud(baud, &speed)) {
            return ZK_SCI_BUS_ERROR;
        }
        const ZK_SCI_Status_Type status = change([speed](termios* t) {
            cfsetispeed(t, speed);
            cfsetospeed(t, speed);
        });
        if (status == ZK_SCI_SUCCESS) {
            _baud = baud;
        }
        return status;
    }

    // Clears size, parity and stop bits, then sets them again. dataBits 5 to 8 pick CS5 to CS8.
    // parity 0 is none, 2 is odd and any other value is even, with INPCK checking input parity.
    // stopBits 2 gives two stop bits, and any other value gives one.
    ZK_SCI_Status_Type setFrameFormat(uint8_t dataBits, uint8_t parity, uint8_t stopBits) override {
        return change([=](termios* t) {
            static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
            t->c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
            t->c_cflag |= kSizes[dataBits - 5];
            t->c_iflag &= ~INPCK;
            if (parity != 0) {
                t->c_cflag |= PARENB | (parity == 2 ? PARODD : 0);
                t->c_iflag |= INPCK;
            }
            if (stopBits == 2) {
                t->c_cflag |= CSTOPB;
            }
        });
    }

    ZK_SCI_Status_Type receive(uint8_t* buffer, uint32_t length, uint32_t* received) override {
        // One deadline covers the whole call, derived from the current baud and the requested
        // length.
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(serialWaitMilliseconds(_baud, length));
        uint32_t count = 0;
        while (count < length) {
            // The descriptor is non-blocking, so a read returns what is buffered now. A result of
            // 0 or EAGAIN means waiting for more.
            const ssize_t n = ::read(_fd.get(), buffer + count, length - count);
            if (n > 0) {
                count += static_cast<uint32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN) {
                break;  // the line went away; what came so far still counts
            }
            if (!waitFor(POLLIN, deadline)) {
                break;
            }
        }
        *received = count;
        // Partial data counts as success. Nothing received is an error only when the port no
        // longer answers tcgetattr, so a silent but live line returns success with zero bytes.
        return count == 0 && !lineAlive() ? ZK_SCI_BUS_ERROR : ZK_SCI_SUCCESS;
    }

    ZK_SCI_Status_Type transmit(const uint8_t* buffer, uint32_t length) override {
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(serialWaitMilliseconds(_baud, length));
        uint32_t sent = 0;
        while (sent < length) {
            const ssize_t n = ::write(_fd.get(), buffer + sent, length - sent);
            if (n > 0) {
                sent += static_cast<uint32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Hard write errors end the call at once. The caller is not told how many bytes
            // already went out.
            if (n < 0 && errno != EAGAIN) {
                return ZK_SCI_BUS_ERROR;
            }
            // A deadline that passes with bytes still unsent reports TX_BUSY, not an error.
            if (!waitFor(POLLOUT, deadline)) {
                return ZK_SCI_TX_BUSY;
            }
        }
        return ZK_SCI_SUCCESS;
    }

    // FIONREAD counts the bytes waiting. Parity and frame counters are compared with the last
    // snapshot and their flags ORed into the status, and the snapshot is then updated so each
    // error is reported once.
    ZK_SCI_Status_Type lineStatus() override {
        int pending = 0;
        if (ioctl(_fd.get(), FIONREAD, &pending) < 0) {
            return ZK_SCI_BUS_ERROR;
        }
        uint32_t status = pending > 0 ? ZK_SCI_SUCCESS : ZK_SCI_DATA_NOT_AVAILABLE;
        serial_icounter_struct counts{};
        if (_haveCounts && ioctl(_fd.get(), TIOCGICOUNT, &counts) == 0) {
            if (counts.parity != _counts.parity) {
                status |= ZK_SCI_PARITY_ERROR;
            }
            if (counts.frame != _counts.frame) {
                status |= ZK_SCI_FRAME_ERROR;
            }
            _counts = counts;
        }
        return static_cast<ZK_SCI_Status_Type>(status);
    }

    ZK_SCI_Status_Type sendBreak() override {
        // A duration of 0 asks for the standard break length.
        return tcsendbreak(_fd.get(), 0) == 0 ? ZK_SCI_SUCCESS : ZK_SCI_BUS_ERROR;
    }

private:
    // Read-modify-write of the termios settings keeps every field the edit does not touch. TCSANOW
    // applies the change immediately.
    template <typename Edit>
    ZK_SCI_Status_Type change(Edit edit) {
        termios t{};
        if (tcgetattr(_fd.get(), &t) != 0) {
            return ZK_SCI_BUS_ERROR;
        }
        edit(&t);
        return tcsetattr(_fd.get(), TCSANOW, &t) == 0 ? ZK_SCI_SUCCESS : ZK_SCI_BUS_ERROR;
    }

    // False when the deadline passed or the line hung up (poll would then return at once for ever).
    bool waitFor(short events, Clock::time_point deadline) {
        const int left = millisecondsLeft(deadline);
        if (left == 0) {
            return false;
        }
        pollfd p{_fd.get(), events, 0};
        const int ready = poll(&p, 1, left);
        // A timeout gives false. EINTR gives true, so the caller's loop retries within the same
        // deadline.
        if (ready <= 0) {
            return ready < 0 && errno == EINTR;
        }
        // poll returning only POLLHUP or POLLERR without the requested event ends the wait.
        return (p.revents & events) != 0;
    }

    bool lineAlive() {
        termios t{};
        return tcgetattr(_fd.get(), &t) == 0;
    }

    UniqueFd _fd;
    uint32_t _baud;
    bool _haveCounts = false;
    serial_icounter_struct _counts{};
};

}  // namespace

std::unique_ptr<SerialPort> openSerialPort(const std::string& device) {
    const std::string path = zk::systemPath(device);
    // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK lets the read and
    // write loops wait through poll instead.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid() || !isatty(fd.get())) {
        return nullptr;
    }
    termios t{};
    if (tcgetattr(fd.get(), &t) != 0) {
        return nullptr;
    }
    // Raw 8N1 without flow control. CLOCAL ignores modem lines, CREAD enables the receiver, and
    // VMIN and VTIME at 0 make reads return immediately.
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd.get(), TCSANOW, &t) != 0) {
        return nullptr;
    }
    // Discards anything buffered before this open.
    tcflush(fd.get(), TCIOFLUSH);
    // The port keeps whatever speed it was already set to. For example, a port left at 115200
    // opens at 115200.
    const uint32_t baud = baudOfSpeed(cfgetospeed(&t));
    return std::make_unique<LinuxSerialPort>(std::move(fd), baud);
}

}  // namespace zk::peripheral::linux_board
