// Simulated pins: outputs read back what they drive; an input reads the level its wired partner
// drives, and low (pulled down) otherwise.
#include "sim/sim_board.h"

namespace zk::peripheral::sim {

// The pin count comes from the configuration, and every pin starts unused and low.
SimGpio::SimGpio(const SimBoardConfig& config) : _pins(config.gpioPins) {
    for (const auto& [a, b] : config.gpioWires) {
        // A wire naming a pin the board lacks is skipped rather than indexed.
        if (a < _pins.size() && b < _pins.size()) {
            _pins[a].partner = static_cast<int>(b);
            _pins[b].partner = static_cast<int>(a);
        }
    }
}

// Requesting a pin again, in either direction, resets its driven level to low.
bool SimGpio::request(uint32_t pin, bool output) {
    if (pin >= _pins.size()) {
        return false;
    }
    _pins[pin].mode = output ? Mode::Output : Mode::Input;
    _pins[pin].driven = false;
    return true;
}

// Reading is refused for a pin that has not been requested.
bool SimGpio::read(uint32_t pin, uint8_t* level) {
    if (pin >= _pins.size() || _pins[pin].mode == Mode::Unused) {
        return false;
    }
    const Pin& p = _pins[pin];
    if (p.mode == Mode::Output) {
        *level = p.driven;
        return true;
    }
    // An input reads high only while its partner is an output driving high. For example, with pins
    // 3 and 5 wired and 5 driven high, pin 3 reads 1. Once 5 is released, pin 3 reads 0.
    const bool partnerDrives = p.partner >= 0 && _pins[p.partner].mode == Mode::Output;
    *level = partnerDrives && _pins[p.partner].driven;
    return true;
}

// Only a pin requested as an output can be written.
bool SimGpio::write(uint32_t pin, bool high) {
    if (pin >= _pins.size() || _pins[pin].mode != Mode::Output) {
        return false;
    }
    _pins[pin].driven = high;
    return true;
}

// Releasing a pin that is not in use is refused.
bool SimGpio::release(uint32_t pin) {
    if (pin >= _pins.size() || _pins[pin].mode == Mode::Unused) {
        return false;
    }
    _pins[pin].mode = Mode::Unused;
    _pins[pin].driven = false;
    return true;
}

}  // namespace zk::peripheral::sim
