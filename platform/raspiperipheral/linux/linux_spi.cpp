// SPI through /dev/spidevB.C: one device file per chip select, so moving to another chip select
// opens that one's file with the same settings.
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "linux/linux_board.h"
#include "linux/unique_fd.h"
#include "zk/paths.h"

namespace zk::peripheral::linux_board {
namespace {

// The applied settings are kept so that a refused change can be restored and another chip select's
// file can be set up identically.
struct SpiSettings {
    uint8_t mode = 0;
    bool lsbFirst = false;
    bool activeLow = true;
    uint8_t bitsPerWord = 8;
    uint32_t speedHz = 0;  // 0: the device's own maximum, read at open

    // The low two bits of mode are the clock polarity and phase, and higher bits are dropped. For
    // example, mode 3, LSB first and active-high gives 0x03 | SPI_LSB_FIRST | SPI_CS_HIGH.
    uint8_t modeFlags() const {
        uint8_t flags = mode & 0x03;
        if (lsbFirst) {
            flags |= SPI_LSB_FIRST;
        }
        if (!activeLow) {
            flags |= SPI_CS_HIGH;
        }
        return flags;
    }
};

// Bus 0 with chip select 1 opens /dev/spidev0.1. A failed open gives an invalid descriptor.
UniqueFd openChipSelect(uint32_t bus, uint8_t chipSelect) {
    const std::string path =
        zk::systemPath("/dev/spidev" + std::to_string(bus) + "." + std::to_string(chipSelect));
    return UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
}

// Mode and word size are always written. A speed of 0 leaves the device's current maximum speed
// alone.
bool apply(int fd, const SpiSettings& settings) {
    uint8_t mode = settings.modeFlags();
    uint8_t bits = settings.bitsPerWord;
    if (ioctl(fd, SPI_IOC_WR_MODE, &mode) < 0 || ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits) < 0) {
        return false;
    }
    if (settings.speedHz != 0) {
        uint32_t speed = settings.speedHz;
        return ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speed) >= 0;
    }
    return true;
}

class LinuxSpiDevice : public SpiDevice {
public:
    LinuxSpiDevice(uint32_t bus, uint8_t chipSelect, UniqueFd fd, const SpiSettings& settings)
        : _bus(bus), _chipSelect(chipSelect), _fd(std::move(fd)), _settings(settings) {}

    ZK_SPI_Status_Type setFormat(uint8_t bitsPerWord, uint8_t mode, bool lsbFirst) override {
        SpiSettings next = _settings;
        next.bitsPerWord = bitsPerWord;
        next.mode = mode;
        next.lsbFirst = lsbFirst;
        return change(next);
    }

    ZK_SPI_Status_Type setSpeed(uint32_t hz) override {
        SpiSettings next = _settings;
        next.speedHz = hz;
        return change(next);
    }

    // The same chip select only changes polarity on the current file. Another chip select opens
    // its own file with every setting, and the current file stays in use unless that open and
    // setup succeed.
    ZK_SPI_Status_Type selectChip(uint8_t chipSelect, bool activeLow) override {
        SpiSettings next = _settings;
        next.activeLow = activeLow;
        if (chipSelect == _chipSelect) {
            return change(next);
        }
        UniqueFd other = openChipSelect(_bus, chipSelect);
        if (!other.valid() || !apply(other.get(), next)) {
            return ZK_SPI_BUS_ERROR;
        }
        _fd = std::move(other);
        _chipSelect = chipSelect;
        _settings = next;
        return ZK_SPI_SUCCESS;
    }

    ZK_SPI_Status_Type transfer(const uint8_t* out, uint8_t* in, uint32_t length) override {
        spi_ioc_transfer xfer{};
        xfer.tx_buf = reinterpret_cast<uintptr_t>(out);
        xfer.rx_buf = reinterpret_cast<uintptr_t>(in);
        xfer.len = length;
        // The speed is carried on each transfer. A value of 0 lets spidev use the device's
        // configured speed.
        xfer.speed_hz = _settings.speedHz;
        xfer.bits_per_word = 8;
        if (ioctl(_fd.get(), SPI_IOC_MESSAGE(1), &xfer) < 0) {
            // EBUSY maps to busy, and every other failure becomes a bus error.
            return errno == EBUSY ? ZK_SPI_BUSY : ZK_SPI_BUS_ERROR;
        }
        return ZK_SPI_SUCCESS;
    }

private:
    // A refused setting is put back, so the device keeps working as it did.
    ZK_SPI_Status_Type change(const SpiSettings& next) {
        // apply may have written the mode before failing on word size or speed, so the old
        // settings are written back. The result of that restore is not checked.
        if (!apply(_fd.get(), next)) {
            apply(_fd.get(), _settings);
            return ZK_SPI_BUS_ERROR;
        }
        _settings = next;
        return ZK_SPI_SUCCESS;
    }

    uint32_t _bus;
    uint8_t _chipSelect;
    UniqueFd _fd;
    SpiSettings _settings;
};

}  // namespace

// Opens with mode 0, MSB first, 8-bit words and the requested chip-select polarity. The device's
// maximum speed is then read into the settings, and if that read fails, speedHz stays 0.
std::unique_ptr<SpiDevice> openSpiDevice(uint32_t bus, uint8_t chipSelect, bool activeLow) {
    UniqueFd fd = openChipSelect(bus, chipSelect);
    if (!fd.valid()) {
        return nullptr;
    }
    SpiSettings settings;
    settings.activeLow = activeLow;
    if (!apply(fd.get(), settings)) {
        return nullptr;
    }
    uint32_t maxSpeed = 0;
    if (ioctl(fd.get(), SPI_IOC_RD_MAX_SPEED_HZ, &maxSpeed) >= 0) {
        settings.speedHz = maxSpeed;
    }
    return std::make_unique<LinuxSpiDevice>(bus, chipSelect, std::move(fd), settings);
}

}  // namespace zk::peripheral::linux_board
