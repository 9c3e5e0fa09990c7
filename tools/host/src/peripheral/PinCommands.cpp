// Friendly forms of the digital pin and PWM requests.
#include <cmath>

#include "FamilyBuilders.h"
#include "IO_requestIds.h"

namespace zk::host {
namespace {

using Family = PeripheralCommand::Family;
using Reading = PeripheralCommand::Reading;

// With kPinCount of 50, only pin numbers 0 to 49 are accepted.
uint32_t pinNumber(CommandWords& words) {
    return words.number("PIN", 0, kPinCount - 1);
}

// The name prefix follows the family. Every pin and PWM request starts with the pin as a 32-bit
// field.
PeripheralCommand pinRequest(Family family, uint16_t id, uint32_t pin, const std::string& verb) {
    const std::string name = family == Family::Pin ? "pin " : "pwm ";
    PeripheralCommand command = startCommand(family, id, name + std::to_string(pin) + " " + verb);
    io::appendU32(command.request.data, pin);
    return command;
}

}  // namespace

PeripheralCommand buildPinCommand(CommandWords& words, const std::string& verb) {
    // "reset" is handled first because it takes no PIN, so it skips pinNumber and sends empty
    // data.
    if (verb == "reset") {
        words.expectEnd();
        PeripheralCommand command = startCommand(Family::Pin, RESETALLDIGITALPINS, "pin reset");
        command.done = "all pins released";
        return command;
    }
    const char* verbs = "mode, write, read, release, reset";
    // The verb is validated before the PIN is read, so an unknown verb reports the verb list
    // rather than a complaint about the pin.
    if (verb != "mode" && verb != "write" && verb != "read" && verb != "release") {
        unknownVerb("pin", verb, verbs);
    }
    const uint32_t pin = pinNumber(words);
    const std::string pinName = "pin " + std::to_string(pin);
    PeripheralCommand command;
    if (verb == "mode") {
        // choice returns the index of the matched word: "out" is index 1 and is sent as the byte
        // 1, while "in" is sent as 0.
        const bool output = words.choice("DIRECTION", {"in", "out"}) == 1;
        command = pinRequest(Family::Pin, CONFIGUREDIGITALPIN, pin, verb);
        io::appendU8(command.request.data, output ? 1 : 0);
        command.done = pinName + (output ? " is an output" : " is an input");
    } else if (verb == "write") {
        // LEVEL is limited to 0 or 1 and is sent as a single byte after the pin.
        const uint32_t level = words.number("LEVEL", 0, 1);
        command = pinRequest(Family::Pin, WRITEDIGITALPIN, pin, verb);
        io::appendU8(command.request.data, static_cast<uint8_t>(level));
        command.done = pinName + (level ? " driven high" : " driven low");
    } else if (verb == "read") {
        command = pinRequest(Family::Pin, READDIGITALPIN, pin, verb);
        command.reading = Reading::Level;
        command.done = pinName + " reads";
    } else {
        command = pinRequest(Family::Pin, UNCONFIGUREDIGITALPIN, pin, verb);
        command.done = pinName + " released";
    }
    words.expectEnd();
    return command;
}

PeripheralCommand buildPwmCommand(CommandWords& words, const std::string& verb) {
    // As with pins, "reset" takes no PIN and sends empty data.
    if (verb == "reset") {
        words.expectEnd();
        PeripheralCommand command = startCommand(Family::Pwm, RESETALLPWMPINS, "pwm reset");
        command.done = "all PWM outputs stopped and released";
        return command;
    }
    const char* verbs = "start, duty, freq, stop, release, state, reset";
    if (verb != "start" && verb != "duty" && verb != "freq" && verb != "stop" &&
        verb != "release" && verb != "state") {
        unknownVerb("pwm", verb, verbs);
    }
    const uint32_t pin = pinNumber(words);
    const std::string pinName = "pwm on pin " + std::to_string(pin);
    PeripheralCommand command;
    // The done texts are formatted into this 96-byte buffer, and snprintf cuts off anything
    // longer.
    char text[96];
    if (verb == "start") {
        // The board takes the first duty cycle as a fraction but later ones in percent; both are
        // given in percent here so the two commands read alike.
        const double hz = words.real("HZ", 1, 4294967295.0);
        const double percent = words.real("DUTY%", 0, 100);
        command = pinRequest(Family::Pwm, CONFIGUREPWMPIN, pin, verb);
        io::appendF32(command.request.data, static_cast<float>(hz));
        // A start duty of 25 percent is sent as 0.25.
        io::appendF32(command.request.data, static_cast<float>(percent / 100.0));
        // The message shows the entered frequency rounded down. For example, 1000.7 is shown as
        // "1000 Hz".
        snprintf(text, sizeof text, "%s: %.0f Hz, duty %g%%", pinName.c_str(), std::floor(hz),
                 percent);
        command.done = text;
    } else if (verb == "duty") {
        const double percent = words.real("DUTY%", 0, 100);
        command = pinRequest(Family::Pwm, SETDUTYCYCLE, pin, verb);
        // A later duty is sent in percent unchanged, so 25 percent goes out as 25.0.
        io::appendF32(command.request.data, static_cast<float>(percent));
        snprintf(text, sizeof text, "%s: duty %g%%", pinName.c_str(), percent);
        command.done = text;
    } else if (verb == "freq") {
        const double hz = words.real("HZ", 1, 4294967295.0);
        command = pinRequest(Family::Pwm, SETFREQUENCY, pin, verb);
        io::appendF32(command.request.data, static_cast<float>(hz));
        snprintf(text, sizeof text, "%s: %.0f Hz", pinName.c_str(), std::floor(hz));
        command.done = text;
    } else if (verb == "stop") {
        command = pinRequest(Family::Pwm, STOPPWM, pin, verb);
        command.done = pinName + " stopped (duty 0)";
    } else if (verb == "release") {
        command = pinRequest(Family::Pwm, UNCONFIGUREPWMPIN, pin, verb);
        command.done = pinName + " released";
    } else {
        command = pinRequest(Family::Pwm, GETPWMOUTPUTSTATUS, pin, verb);
        // The single answer byte is shown as a plain number, without interpretation.
        command.reading = Reading::PwmState;
        command.done = pinName + " output state";
    }
    // Extra words after the expected fields are refused here, for every verb except reset, which
    // checked earlier.
    words.expectEnd();
    return command;
}

}  // namespace zk::host
