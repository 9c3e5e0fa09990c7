// UTF-8 and UTF-16 text of the platform. Invalid text is refused with TextConversionException
// rather than passed on mangled: a payload or a key derived from it must never change silently.
#pragma once

#include <stdexcept>
#include <string>

namespace fl {
namespace i18n {

class TextConversionException : public std::runtime_error {
public:
    explicit TextConversionException(const std::string& message) : std::runtime_error(message) {}
};

// UTF-8 to UTF-16. Overlong forms, encoded surrogates and bytes that are not UTF-8 are refused.
std::u16string to_ustring(const std::string& utf8);

// UTF-16 to UTF-8. Unpaired surrogates are refused.
std::string to_string(const std::u16string& utf16);

// The environment variable's value as UTF-16; empty when unset. A value that is not UTF-8 is
// refused like any other text.
std::u16string getenv(const std::string& name);

}  // namespace i18n
}  // namespace fl
