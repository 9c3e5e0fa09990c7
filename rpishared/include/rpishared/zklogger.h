// Diagnostic output of the cloud agent and the configuration library, switched by the setting
// "debug" of the configuration directory.
//
// Build a fresh zklogger for every message and hand it straight to zkdebug::print:
//     zkdebug::print(zklogger(), "set recv timeout to %\n", value);
// The switch is read when the zklogger is built, so a change of the setting takes effect from the
// next message on, without restarting anything. While it is off nothing is formatted.
#pragma once

#include <ostream>

// Where messages go, and whether they go at all.
struct logger {
    bool _enabled;
    std::ostream* _out;
};

// A logger on standard output, enabled only while the setting "debug" is exactly "enable". Any
// failure to read the setting leaves it disabled. Build and use it on one thread; nothing is
// flushed and nothing is locked, so messages of threads writing at once may interleave.
struct zklogger : logger {
    zklogger();
};

namespace zkdebug {

// Placeholders: "%" followed by any character (or the end) stands for the next argument, which is
// written with operator<< in its place; the character after the "%" is then copied as usual.
// "%%" writes one "%". No prefix and no newline are added.

// Writes `text` with "%%" turned into "%". A placeholder, having no argument, writes
// "\ninvalid format string: missing arguments\n" and ends the message there.
void print(const logger& log, const char* text);

namespace detail {
// Copies `format` up to its first placeholder and returns the character after its "%", or nullptr
// when the format ended first.
const char* copyUpToPlaceholder(std::ostream& out, const char* format);
void reportExtraArguments(std::ostream& out);
}  // namespace detail

// Writes `format` with the arguments in place of its placeholders, in order. Arguments left over
// when the format ends are not written; "\nextra arguments provided to debug print\n" is.
template <typename T, typename... Rest>
void print(const logger& log, const char* format, const T& argument, const Rest&... rest) {
    if (!log._enabled) {
        return;
    }
    const char* next = detail::copyUpToPlaceholder(*log._out, format);
    if (next == nullptr) {
        detail::reportExtraArguments(*log._out);
        return;
    }
    *log._out << argument;
    print(log, next, rest...);
}

}  // namespace zkdebug
