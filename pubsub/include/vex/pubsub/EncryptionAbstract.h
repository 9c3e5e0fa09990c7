// What the credential encryptors share: the device identifier as key, the "%" delimiter of the
// user-details text (%len%user%len%password%), and the hexadecimal stored form.
#pragma once

#include <string>
#include <utility>

#include "vex/pubsub/Encryption.h"

namespace vex {
namespace pubsub {

class EncryptionAbstract : public Encryption {
public:
    // Reads the device identifier once; later changes of the board are not seen.
    EncryptionAbstract();

    static constexpr std::size_t kMaxFieldLength = 2000;

    // Throws InvalidDataException for an empty user id or password.
    std::string generateUserDetails(std::string user, std::string password, char delimiter);
    // The lengths make ids and passwords holding the delimiter unambiguous. Throws
    // InvalidDataException, DelimiterNotFoundException or std::invalid_argument for text that is
    // not user details.
    std::pair<std::string, std::string> getUserDetails(std::string details, char delimiter);

    std::string convertStringToHex(std::string text);
    // Upper- and lower-case digits; an odd count or a non-digit throws a std::exception.
    std::string convertHexToString(std::string text);

    const std::string& getDeviceId() const { return _deviceId; }

protected:
    // An empty key (a board without serial number or network hardware) would bind the
    // credentials to nothing; the encryptors refuse it with InvalidDataException.
    static void requireKey(const std::string& key);

    std::string _deviceId;
    char _delimiter = '%';
};

}  // namespace pubsub
}  // namespace vex
