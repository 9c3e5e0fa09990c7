// Credential encryptors by name.
#include "vex/pubsub/EncryptionFactory.h"

#include "vex/pubsub/EncryptionAES.h"
#include "vex/pubsub/EncryptionExceptions.h"
#include "vex/pubsub/EncryptionXOR.h"

namespace vex {
namespace pubsub {

// The name must match exactly, case included. Each call returns a new instance, so callers share
// nothing through the factory.
std::shared_ptr<Encryption> EncryptionFactory::createEncryptor(std::string type) {
    if (type == "AES") {
        return std::make_shared<EncryptionAES>();
    }
    if (type == "XOR") {
        return std::make_shared<EncryptionXOR>();
    }
    throw InvalidEncryptionTypeException(
        "Invalid input type provided for the Encryptor: Valid types are AES and XOR");
}

}  // namespace pubsub
}  // namespace vex
