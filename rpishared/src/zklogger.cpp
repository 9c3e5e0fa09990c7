// The diagnostic switch and the '%' placeholder printer.
#include "rpishared/zklogger.h"

#include <iostream>

#include "rpishared/configManager.h"

// The logger starts disabled and writing to std::cout. It turns on only when the debug setting
// reads exactly "enable". A missing file or any std::exception leaves it off, and every
// construction reads the setting again.
zklogger::zklogger() : logger{false, &std::cout} {
    try {
        _enabled = configManager("/etc/opt/zk").readConfig("debug") == "enable";
    } catch (const std::exception&) {
        _enabled = false;
    }
}

namespace zkdebug {

namespace detail {

const char* copyUpToPlaceholder(std::ostream& out, const char* format) {
    if (format == nullptr) {
        return nullptr;
    }
    // The loop copies text up to the first lone '%' and writes "%%" as one '%'. For example,
    // "a%%b%c" prints "a%b" and returns a pointer to "c". A '%' at the very end returns a pointer
    // to the terminating NUL.
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            out.put(*at);
        } else if (at[1] == '%') {
            out.put('%');
            ++at;
        } else {
            return at + 1;
        }
    }
    return nullptr;
}

void reportExtraArguments(std::ostream& out) {
    out << "\nextra arguments provided to debug print\n";
}

}  // namespace detail

void print(const logger& log, const char* text) {
    if (!log._enabled) {
        return;
    }
    // A non-null result means the text still had a placeholder with no argument to fill it.
    if (detail::copyUpToPlaceholder(*log._out, text) != nullptr) {
        *log._out << "\ninvalid format string: missing arguments\n";
    }
}

}  // namespace zkdebug
