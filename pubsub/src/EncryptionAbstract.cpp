// User-details text and hexadecimal form shared by the credential encryptors.
#include "vex/pubsub/EncryptionAbstract.h"

#include <iterator>

#include <boost/algorithm/hex.hpp>

#include "vex/pubsub/DeviceIdGenerator.h"
#include "vex/pubsub/EncryptionExceptions.h"

namespace vex {
namespace pubsub {
namespace {

// A length field as std::stoi reads it; a negative one is no length at all.
std::size_t lengthField(const std::string& details, std::size_t start) {
    // std::stoi skips leading whitespace and stops at the first non-digit, so "12|ab|" reads 12.
    // Text with no leading number makes it throw std::invalid_argument; a number beyond int makes
    // it throw std::out_of_range.
    int length = std::stoi(details.substr(start));
    // stoi accepts a sign, so "-3" comes back as -3 and is refused here before the cast could turn
    // it into a huge size.
    if (length < 0) {
        throw InvalidDataException("Cannot validate User credentials: Negative length received");
    }
    return static_cast<std::size_t>(length);
}

}  // namespace

// The device identifier is read once, when the object is built, and serves as the key for all
// later work of this object.
EncryptionAbstract::EncryptionAbstract() : _deviceId(DeviceIdGenerator().readDeviceId()) {}

// Called before any keyed work. The XOR step takes the index modulo the key length, so an empty
// key must not get that far.
void EncryptionAbstract::requireKey(const std::string& key) {
    if (key.empty()) {
        throw InvalidDataException("Cannot protect User credentials: The device has no identifier");
    }
}

// Each field is written as delimiter, decimal length, delimiter, text. With '|', user "ab" and
// password "xyz" give "|2|ab|3|xyz|". The lengths let either text contain the delimiter itself.
std::string EncryptionAbstract::generateUserDetails(std::string user, std::string password,
                                                    char delimiter) {
    if (user.empty()) {
        throw InvalidDataException("Cannot validate User credentials: Empty user Id received");
    }
    if (password.empty()) {
        throw InvalidDataException(
            "Cannot validate User credentials: Empty user password received");
    }
    std::string d(1, delimiter);
    return d + std::to_string(user.size()) + d + user + d + std::to_string(password.size()) + d +
           password + d;
}

// Reads the layout that generateUserDetails writes. For "|2|ab|3|xyz|": first=0 and second=2;
// length 2 gives user "ab" from index 3; third is found at 5; length 3 and fourth=7 give password
// "xyz" from index 8.
std::pair<std::string, std::string> EncryptionAbstract::getUserDetails(std::string details,
                                                                       char delimiter) {
    if (details.empty()) {
        throw InvalidDataException("Cannot validate User credentials: Empty input received");
    }
    std::size_t first = details.find(delimiter);
    if (first == std::string::npos) {
        throw DelimiterNotFoundException(
            "First occurrence of the delimiter is not found in the user details string");
    }
    std::size_t second = details.find(delimiter, first + 1);
    if (second == std::string::npos) {
        throw DelimiterNotFoundException(
            "Second occurrence of the delimiter is not found in the user details string");
    }
    std::size_t userLength = lengthField(details, first + 1);
    std::size_t userStart = second + 1;
    std::string user = details.substr(userStart, userLength);
    // The search starts after the user text, so a delimiter inside the user name is not taken for
    // the third one.
    std::size_t third = details.find(delimiter, userStart + user.size());
    if (third == std::string::npos) {
        throw DelimiterNotFoundException(
            "Third occurrence of the delimiter is not found in the user details string");
    }
    std::size_t passwordLength = lengthField(details, third + 1);
    std::size_t fourth = details.find(delimiter, third + 1);
    if (fourth == std::string::npos) {
        throw DelimiterNotFoundException(
            "Fourth occurrence of the delimiter is not found in the user details string");
    }
    // substr stops at the end of the string, so a length larger than what is left yields a shorter
    // password rather than an error.
    return {user, details.substr(fourth + 1, passwordLength)};
}

// Writes two upper-case hex digits per byte, so "A" becomes "41".
std::string EncryptionAbstract::convertStringToHex(std::string text) {
    if (text.empty()) {
        throw InvalidDataException("Cannot convert: Empty String input received");
    }
    std::string hex;
    hex.reserve(text.size() * 2);
    boost::algorithm::hex(text.begin(), text.end(), std::back_inserter(hex));
    return hex;
}

std::string EncryptionAbstract::convertHexToString(std::string text) {
    if (text.empty()) {
        throw InvalidDataException("Cannot convert: Empty Hex input received");
    }
    std::string bytes;
    bytes.reserve(text.size() / 2);
    // boost::algorithm::unhex throws on an odd number of digits or on a character that is not a
    // hex digit.
    boost::algorithm::unhex(text.begin(), text.end(), std::back_inserter(bytes));
    return bytes;
}

}  // namespace pubsub
}  // namespace vex
