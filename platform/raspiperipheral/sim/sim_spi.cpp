// Simulated SPI: MISO is wired to MOSI, so every transfer receives the bytes it sent.
#include <cstring>

#include "sim/sim_board.h"

namespace zk::peripheral::sim {
namespace {

// Records its format, speed and chip select, but transfer uses none of them.
class SimSpiDevice : public SpiDevice {
public:
    SimSpiDevice(uint8_t chipSelect, bool activeLow)
        : _chipSelect(chipSelect), _activeLow(activeLow) {}

    ZK_SPI_Status_Type setFormat(uint8_t bitsPerWord, uint8_t mode, bool lsbFirst) override {
        _bitsPerWord = bitsPerWord;
        _mode = mode;
        _lsbFirst = lsbFirst;
        return ZK_SPI_SUCCESS;
    }
    ZK_SPI_Status_Type setSpeed(uint32_t hz) override {
        _speedHz = hz;
        return ZK_SPI_SUCCESS;
    }
    ZK_SPI_Status_Type selectChip(uint8_t chipSelect, bool activeLow) override {
        _chipSelect = chipSelect;
        _activeLow = activeLow;
        return ZK_SPI_SUCCESS;
    }
    ZK_SPI_Status_Type transfer(const uint8_t* out, uint8_t* in, uint32_t length) override {
        // memmove lets in and out overlap, including both pointing at the same buffer.
        memmove(in, out, length);
        return ZK_SPI_SUCCESS;
    }

private:
    // The constructor sets the chip select and polarity. The fields below start as 8 bits, mode 0,
    // most significant bit first and 500 kHz.
    uint8_t _chipSelect;
    bool _activeLow;
    uint8_t _bitsPerWord = 8;
    uint8_t _mode = 0;
    bool _lsbFirst = false;
    uint32_t _speedHz = 500000;
};

}  // namespace

std::unique_ptr<SpiDevice> makeSimSpiDevice(uint8_t chipSelect, bool activeLow) {
    return std::make_unique<SimSpiDevice>(chipSelect, activeLow);
}

}  // namespace zk::peripheral::sim
