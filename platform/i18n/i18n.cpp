// UTF-8 / UTF-16 conversion on Boost.Locale's strict converter.
#include "fl/i18n/i18n.h"

#include <cstdlib>

#include <boost/locale/encoding_utf.hpp>

namespace fl {
namespace i18n {

// Boost's `stop` policy makes the conversion throw at the first invalid sequence instead of
// skipping it, and the Boost error is rethrown as the platform's own type, so callers catch only
// TextConversionException.
std::u16string to_ustring(const std::string& utf8) {
    try {
        return boost::locale::conv::utf_to_utf<char16_t>(utf8, boost::locale::conv::stop);
    } catch (const boost::locale::conv::conversion_error&) {
        throw TextConversionException("Text is not valid UTF-8");
    }
}

std::string to_string(const std::u16string& utf16) {
    try {
        return boost::locale::conv::utf_to_utf<char>(utf16, boost::locale::conv::stop);
    } catch (const boost::locale::conv::conversion_error&) {
        throw TextConversionException("Text is not valid UTF-16");
    }
}

std::u16string getenv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // An unset variable and a set but empty one both give empty text; a set value goes through
    // to_ustring and can throw like any other text.
    return value == nullptr ? std::u16string() : to_ustring(value);
}

}  // namespace i18n
}  // namespace fl
