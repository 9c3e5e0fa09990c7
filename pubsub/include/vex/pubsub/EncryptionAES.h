// Credentials stored as AES-256-CBC (PKCS#7 padding) of the user details. The 32-byte key is
// derived from the device identifier with PBKDF2-HMAC-SHA-256 (20000 iterations, fixed salt),
// since the identifier itself is longer than a key and low in entropy.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vex/pubsub/EncryptionAbstract.h"

namespace vex {
namespace pubsub {

class EncryptionAES : public EncryptionAbstract {
public:
    static const std::string kInitialisationVector;  // 16 characters, used as bytes
    static const std::string kKeyDerivationSalt;
    static constexpr unsigned kKeyDerivationIterations = 20000;

    EncryptionAES();

    std::string encrypt(std::string user, std::string password) override;
    std::pair<std::string, std::string> decrypt(std::string data) override;

    // Throws InvalidUserDetailsException for an empty or over-long user id or password.
    std::string encryptusingAES(std::string user, std::string password, std::string key);
    std::pair<std::string, std::string> decryptusingAES(std::string data, std::string key);

    std::vector<unsigned char> convertStringToByte(std::string text);
    std::string convertByteToString(std::vector<unsigned char> bytes);

private:
    std::vector<unsigned char> _iv;
};

}  // namespace pubsub
}  // namespace vex
