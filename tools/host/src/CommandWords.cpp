// Word-by-word reading of commands, shared by the friendly forms and the other host commands.
#include "CommandWords.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace zk::host {

// Always throws, which is why it is declared [[noreturn]] and callers need no return after it.
void usageError(const std::string& message) {
    throw HostError(Failure::Usage, message);
}

// Only a reference to `words` is kept, so the vector must outlive this object. The default name
// ignores `skip`: {"pin", "read", "21"} is named "pin read".
CommandWords::CommandWords(const std::vector<std::string>& words, std::size_t skip,
                           std::string command)
    : _words(words), _next(skip), _command(std::move(command)) {
    if (_command.empty()) {
        for (std::size_t i = 0; i < words.size() && i < 2; ++i) {
            _command += (i ? " " : "") + words[i];
        }
    }
}

std::string CommandWords::next(const std::string& name) {
    if (_next >= _words.size()) {
        usageError(_command + ": missing " + name);
    }
    return _words[_next++];
}

bool CommandWords::atEnd() const {
    return _next >= _words.size();
}

// The message names the first leftover word only.
void CommandWords::expectEnd() const {
    if (!atEnd()) {
        usageError(_command + ": unexpected '" + _words[_next] + "'");
    }
}

// Hexadecimal needs a prefix and at least one digit, so "0x" alone is checked as decimal and
// refused. Signs and blanks fail the character check before strtoull, which would otherwise accept
// "-1". For example, "0x1F" with range 0 to 255 gives 31.
uint32_t CommandWords::numberValue(const std::string& name, const std::string& text, uint32_t min,
                                   uint32_t max) {
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) {
        usageError(name + " must be a number from " + range + ", not '" + text + "'");
    }
    // Cleared so a stale ERANGE from an earlier call cannot refuse a valid value.
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    // Values past 64 bits set ERANGE and get the same range message as values past max.
    if (errno == ERANGE || value < min || value > max) {
        usageError(name + " must be from " + range + ", not " + text);
    }
    // The value is at most max, which is a uint32_t, so the cast loses no bits.
    return static_cast<uint32_t>(value);
}

uint32_t CommandWords::number(const std::string& name, uint32_t min, uint32_t max) {
    return numberValue(_command + ": " + name, next(name), min, max);
}

double CommandWords::real(const std::string& name, double min, double max) {
    const std::string text = next(name);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // strtod must consume the whole word, so "1.5x" is refused. "inf" and "nan" parse but fail the
    // isfinite check.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE ||
        !std::isfinite(value) || value < min || value > max) {
        char range[64];
        snprintf(range, sizeof range, "%g to %g", min, max);
        usageError(_command + ": " + name + " must be a number from " + range + ", not '" + text +
                   "'");
    }
    return value;
}

std::size_t CommandWords::choice(const std::string& name, const std::vector<std::string>& choices) {
    const std::string word = next(name);
    std::string listed;
    // The returned index is that of the first matching choice. The "a|b|c" list is complete only
    // when no choice matched, which is the one case where it is used.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (word == choices[i]) {
            return i;
        }
        listed += (i ? "|" : "") + choices[i];
    }
    usageError(_command + ": " + name + " must be " + listed + ", not '" + word + "'");
}

io::Bytes CommandWords::hexBytes(const std::string& name) {
    std::string text;
    while (!atEnd()) {
        // Blanks and tabs inside words are dropped, so {"01", "0a ff"} becomes "010aff", three
        // bytes.
        for (char c : _words[_next++]) {
            if (c != ' ' && c != '\t')
                text += c;
        }
    }
    if (text.empty()) {
        usageError(_command + ": missing " + name);
    }
    // The odd length is checked before fromHex so the message can say whole bytes; non-hex
    // characters surface as fromHex's invalid_argument.
    if (text.size() % 2 != 0) {
        usageError(_command + ": " + name + " must be whole bytes in hexadecimal, not '" + text +
                   "'");
    }
    try {
        return io::fromHex(text);
    } catch (const std::invalid_argument&) {
        usageError(_command + ": " + name + " must be hexadecimal bytes, not '" + text + "'");
    }
}

std::map<std::string, std::string> CommandWords::options(const std::vector<std::string>& allowed) {
    const std::set<std::string> known(allowed.begin(), allowed.end());
    std::map<std::string, std::string> found;
    while (!atEnd()) {
        const std::string word = _words[_next++];
        const auto equals = word.find('=');
        // The key ends at the first '=' and the value may itself contain '='. A bare word and
        // "key=" both give an empty value, so they cannot be told apart.
        const std::string key = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (known.count(key) == 0) {
            std::string listed;
            for (const auto& k : allowed)
                listed += " " + k;
            usageError(_command + ": unknown option '" + word + "' (options:" + listed + ")");
        }
        // A failed emplace means the key was already found. Values are not converted here;
        // numberValue does that for each option.
        if (!found.emplace(key, value).second) {
            usageError(_command + ": option '" + key + "' given twice");
        }
    }
    return found;
}

}  // namespace zk::host
