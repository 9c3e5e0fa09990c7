// I2C through /dev/i2c-N with I2C_RDWR, so a write held for a repeated start and the read after it
// go out as one combined transfer without a stop between them.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "linux/linux_board.h"
#include "linux/unique_fd.h"
#include "zk/paths.h"

namespace zk::peripheral::linux_board {
namespace {

// i2c-dev refuses longer messages.
constexpr uint32_t kMaxMessageLength = 8192;

// The kernel's I2C fault codes (Documentation/i2c/fault-codes).
ZK_I2C_Status_Type statusFromErrno(int error) {
    // Failures of the I2C_RDWR ioctl arrive as errno. ENXIO and EREMOTEIO mean no device
    // acknowledged, EAGAIN means arbitration was lost, EBUSY means the bus was busy, and every
    // other code becomes a bus error.
    switch (error) {
        case ENXIO:
        case EREMOTEIO:
            return ZK_I2C_NO_ACKNOWLEDGE;
        case EAGAIN:
            return ZK_I2C_ARBITRATION_LOST;
        case EBUSY:
            return ZK_I2C_BUSY;
        default:
            return ZK_I2C_BUS_ERROR;
    }
}

// Addresses above 0x7F get I2C_M_TEN and go out as ten-bit addresses. For example, 0x150 is sent
// ten-bit while 0x68 stays seven-bit. The length fits the 16-bit len field because callers refuse
// anything over 8192.
i2c_msg message(uint16_t address, uint16_t flags, uint8_t* data, uint32_t length) {
    i2c_msg msg{};
    msg.addr = address;
    msg.flags = static_cast<uint16_t>(flags | (address > 0x7F ? I2C_M_TEN : 0));
    msg.len = static_cast<uint16_t>(length);
    msg.buf = data;
    return msg;
}

class LinuxI2cBus : public I2cBus {
public:
    explicit LinuxI2cBus(UniqueFd fd) : _fd(std::move(fd)) {}
    // Sends a write still held for a repeated start, so it is not lost when the bus closes. Its
    // status has nowhere to go.
    ~LinuxI2cBus() override { sendHeldWrite(); }

    ZK_I2C_Status_Type write(uint16_t address, const uint8_t* data, uint32_t length,
                             bool repeatedStart) override {
        // Checked before the held write is flushed, so an oversized request leaves the held write
        // in place.
        if (length > kMaxMessageLength) {
            return ZK_I2C_BUS_ERROR;
        }
        // A held write that was never followed by a read goes out first, on its own, so bytes
        // reach the bus in call order.
        const ZK_I2C_Status_Type held = sendHeldWrite();
        if (held != ZK_I2C_SUCCESS) {
            return held;
        }
        // The bytes are copied because a held write must outlive the caller's buffer.
        std::vector<uint8_t> bytes(data, data + length);
        if (repeatedStart) {
            // Nothing has been sent yet. Success here only means the write is stored, and any bus
            // fault surfaces on the next read, write or close.
            _held = HeldWrite{address, std::move(bytes)};
            return ZK_I2C_SUCCESS;
        }
        i2c_msg msg = message(address, 0, bytes.data(), length);
        const ZK_I2C_Status_Type status = transfer(&msg, 1);
        // A zero-length write is a presence probe. When the adapter answers EOPNOTSUPP, a one-byte
        // read asks instead.
        if (length == 0 && _lastError == EOPNOTSUPP) {
            return probeByReading(address);
        }
        return status;
    }

    ZK_I2C_Status_Type read(uint16_t address, uint8_t* data, uint32_t length) override {
        if (length > kMaxMessageLength) {
            return ZK_I2C_BUS_ERROR;
        }
        // A held write to the same address and this read travel in one ioctl with a repeated start
        // between them. The held write is cleared first, so a failed transfer is not sent again.
        if (_held && _held->address == address) {
            HeldWrite held = std::move(*_held);
            _held.reset();
            i2c_msg msgs[2] = {
                message(address, 0, held.bytes.data(), static_cast<uint32_t>(held.bytes.size())),
                message(address, I2C_M_RD, data, length)};
            return transfer(msgs, 2);
        }
        // A held write to a different address cannot join this read, so it is sent alone before
        // the read.
        const ZK_I2C_Status_Type held = sendHeldWrite();
        if (held != ZK_I2C_SUCCESS) {
            return held;
        }
        i2c_msg msg = message(address, I2C_M_RD, data, length);
        return transfer(&msg, 1);
    }

private:
    struct HeldWrite {
        uint16_t address;
        std::vector<uint8_t> bytes;
    };

    ZK_I2C_Status_Type sendHeldWrite() {
        if (!_held) {
            return ZK_I2C_SUCCESS;
        }
        // The held write is taken and cleared before sending, so a failed send is never retried by
        // later calls.
        HeldWrite held = std::move(*_held);
        _held.reset();
        i2c_msg msg =
            message(held.address, 0, held.bytes.data(), static_cast<uint32_t>(held.bytes.size()));
        return transfer(&msg, 1);
    }

    // Some adapters cannot send a zero-length message; like i2cdetect -r, a one-byte read then
    // asks whether a device answers.
    ZK_I2C_Status_Type probeByReading(uint16_t address) {
        uint8_t byte = 0;
        i2c_msg msg = message(address, I2C_M_RD, &byte, 1);
        return transfer(&msg, 1);
    }

    ZK_I2C_Status_Type transfer(i2c_msg* msgs, uint32_t count) {
        i2c_rdwr_ioctl_data request{};
        request.msgs = msgs;
        request.nmsgs = count;
        // Cleared so that write() inspects only this transfer's error.
        _lastError = 0;
        if (ioctl(_fd.get(), I2C_RDWR, &request) < 0) {
            _lastError = errno;
            return statusFromErrno(_lastError);
        }
        return ZK_I2C_SUCCESS;
    }

    UniqueFd _fd;
    std::optional<HeldWrite> _held;
    int _lastError = 0;
};

}  // namespace

std::unique_ptr<I2cBus> openI2cBus(uint32_t bus) {
    const std::string path = zk::systemPath("/dev/i2c-" + std::to_string(bus));
    // A missing bus or a refused open gives nullptr rather than a bus object.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid()) {
        return nullptr;
    }
    return std::make_unique<LinuxI2cBus>(std::move(fd));
}

}  // namespace zk::peripheral::linux_board
