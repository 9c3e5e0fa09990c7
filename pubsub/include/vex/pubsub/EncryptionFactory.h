// Hands out a credential encryptor by name: "AES" or "XOR", exactly.
#pragma once

#include <memory>
#include <string>

#include "vex/pubsub/Encryption.h"

namespace vex {
namespace pubsub {

class EncryptionFactory {
public:
    // Throws InvalidEncryptionTypeException for any other name.
    static std::shared_ptr<Encryption> createEncryptor(std::string type);
};

}  // namespace pubsub
}  // namespace vex
