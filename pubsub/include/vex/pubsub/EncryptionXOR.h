// Credentials stored as the user details XOR the device identifier repeated. Kept for stored
// files written that way; it hides the text from a casual look, nothing more.
#pragma once

#include <string>
#include <utility>

#include "vex/pubsub/EncryptionAbstract.h"

namespace vex {
namespace pubsub {

class EncryptionXOR : public EncryptionAbstract {
public:
    std::string encrypt(std::string user, std::string password) override;
    std::pair<std::string, std::string> decrypt(std::string data) override;

    std::string encryptusingXOR(std::string user, std::string password, std::string key);
    std::pair<std::string, std::string> decryptusingXOR(std::string data, std::string key);
};

}  // namespace pubsub
}  // namespace vex
