// Pins through the GPIO character device (libgpiod): a line stays requested by this process for
// as long as its pin is open, so no other program can drive it meanwhile.
#include <gpiod.h>

#include <cstring>
#include <map>

#include "linux/linux_board.h"
#include "zk/paths.h"

namespace zk::peripheral::linux_board {
namespace {

constexpr const char* kConsumer = "zkraspiperipheral";
// The header pins sit on the SoC's pin controller, whose chip number differs between models
// (gpiochip0 on most, gpiochip4 on a Raspberry Pi 5 with older kernels).
constexpr const char* kPinControllerLabelPrefix = "pinctrl-";
constexpr int kChipsToSearch = 16;

struct ChipCloser {
    void operator()(gpiod_chip* chip) const { gpiod_chip_close(chip); }
};
using ChipPtr = std::unique_ptr<gpiod_chip, ChipCloser>;

ChipPtr findHeaderChip() {
    ChipPtr fallback;
    for (int n = 0; n < kChipsToSearch; ++n) {
        const std::string path = zk::systemPath("/dev/gpiochip" + std::to_string(n));
        ChipPtr chip(gpiod_chip_open(path.c_str()));
        if (!chip) {
            continue;
        }
        const char* label = gpiod_chip_label(chip.get());
        if (label != nullptr &&
            strncmp(label, kPinControllerLabelPrefix, strlen(kPinControllerLabelPrefix)) == 0) {
            return chip;
        }
        if (!fallback) {
            fallback = std::move(chip);
        }
    }
    return fallback;
}

class LinuxGpio : public GpioBank {
public:
    ~LinuxGpio() override {
        for (auto& [pin, line] : _lines) {
            gpiod_line_release(line);
        }
    }

    bool request(uint32_t pin, bool output) override {
        gpiod_chip* chip = headerChip();
        if (chip == nullptr || pin >= gpiod_chip_num_lines(chip)) {
            return false;
        }
        release(pin);
        gpiod_line* line = gpiod_chip_get_line(chip, pin);
        if (line == nullptr) {
            return false;
        }
        const int result = output ? gpiod_line_request_output(line, kConsumer, 0)
                                  : gpiod_line_request_input(line, kConsumer);
        if (result != 0) {
            return false;
        }
        _lines[pin] = line;
        return true;
    }

    bool read(uint32_t pin, uint8_t* level) override {
        gpiod_line* line = find(pin);
        if (line == nullptr) {
            return false;
        }
        const int value = gpiod_line_get_value(line);
        if (value < 0) {
            return false;
        }
        *level = static_cast<uint8_t>(value);
        return true;
    }

    bool write(uint32_t pin, bool high) override {
        gpiod_line* line = find(pin);
        if (line == nullptr || gpiod_line_direction(line) != GPIOD_LINE_DIRECTION_OUTPUT) {
            return false;
        }
        return gpiod_line_set_value(line, high ? 1 : 0) == 0;
    }

    bool release(uint32_t pin) override {
        const auto it = _lines.find(pin);
        if (it == _lines.end()) {
            return false;
        }
        gpiod_line_release(it->second);
        _lines.erase(it);
        return true;
    }

private:
    // Looked for again until found, so a board whose driver loads late still works.
    gpiod_chip* headerChip() {
        if (!_chip) {
            _chip = findHeaderChip();
        }
        return _chip.get();
    }

    gpiod_line* find(uint32_t pin) const {
        const auto it = _lines.find(pin);
        return it == _lines.end() ? nullptr : it->second;
    }

    ChipPtr _chip;
    std::map<uint32_t, gpiod_line*> _lines;  // owned by _chip, requested by us
};

}  // namespace

std::unique_ptr<GpioBank> makeGpioBank() {
    return std::make_unique<LinuxGpio>();
}

}  // namespace zk::peripheral::linux_board
