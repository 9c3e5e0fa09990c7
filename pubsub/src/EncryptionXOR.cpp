// XOR credential obfuscation keyed to the device identifier.
#include "vex/pubsub/EncryptionXOR.h"

#include "vex/pubsub/EncryptionExceptions.h"

namespace vex {
namespace pubsub {
namespace {

// Repeats the key over the text: with key "ab", byte 0 uses 'a', byte 1 uses 'b', and byte 2 uses
// 'a' again. XOR undoes itself, so this same function serves both encrypt and decrypt.
std::string xorWithKey(std::string text, const std::string& key) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>(text[i] ^ key[i % key.size()]);
    }
    return text;
}

}  // namespace

// The key is the device identifier read at construction, so decrypt needs the same identifier that
// encrypt used.
std::string EncryptionXOR::encrypt(std::string user, std::string password) {
    return encryptusingXOR(std::move(user), std::move(password), _deviceId);
}

std::pair<std::string, std::string> EncryptionXOR::decrypt(std::string data) {
    return decryptusingXOR(std::move(data), _deviceId);
}

std::string EncryptionXOR::encryptusingXOR(std::string user, std::string password,
                                           std::string key) {
    if (user.empty()) {
        throw InvalidUserDetailsException("User ID is empty");
    }
    if (user.size() > kMaxFieldLength) {
        throw InvalidUserDetailsException("Size of User ID more than 2000 characters");
    }
    if (password.empty()) {
        throw InvalidUserDetailsException("Password is empty");
    }
    if (password.size() > kMaxFieldLength) {
        throw InvalidUserDetailsException("Size of Password more than 2000 characters");
    }
    // The steps run in this order: build the details text, XOR it with the key, then turn it into
    // hex. The hex step keeps the arbitrary XOR bytes printable.
    requireKey(key);
    return convertStringToHex(xorWithKey(generateUserDetails(user, password, _delimiter), key));
}

std::pair<std::string, std::string> EncryptionXOR::decryptusingXOR(std::string data,
                                                                   std::string key) {
    requireKey(key);
    // Reverses encrypt step by step: hex back to bytes, XOR again with the same key, then split
    // the details text into user and password.
    return getUserDetails(xorWithKey(convertHexToString(data), key), _delimiter);
}

}  // namespace pubsub
}  // namespace vex
