// AES-256 credential encryption keyed to the device identifier.
#include "vex/pubsub/EncryptionAES.h"

#include <memory>

#include "fl/i18n/i18n.h"
#include "foundation/crypto/CryptoEngine.h"
#include "foundation/crypto/cryptopp/CryptoProvider.h"
#include "vex/pubsub/EncryptionExceptions.h"

namespace vex {
namespace pubsub {
namespace {

namespace crypto = foundation::crypto;

// Builds everything one cipher needs. Encryption and decryption both go through it, so they derive
// the same key the same way.
struct CipherSetup {
    CipherSetup(const std::string& deviceId, const std::vector<unsigned char>& iv)
        : engine(std::make_shared<crypto::cryptopp::CryptoProvider>()) {
        // The key is PBKDF2-derived from the device id with the class salt and iteration count,
        // with a length of AESKey::kSize.
        key = engine.createAES256Key(engine.deriveKeyUsingPBKDF2(
            fl::i18n::to_ustring(deviceId), fl::i18n::to_ustring(EncryptionAES::kKeyDerivationSalt),
            crypto::AESKey::kSize, EncryptionAES::kKeyDerivationIterations));
        mode = engine.getDefaultAESMode();
        padding = engine.getDefaultAESPaddingMode();
        generator = engine.getDefaultCryptoPRNG();
        this->iv = iv;
    }

    crypto::CryptoEngine engine;
    std::shared_ptr<crypto::AESKey> key;
    std::vector<unsigned char> iv;
    crypto::AESMode mode;
    crypto::PaddingMode padding;
    std::shared_ptr<crypto::PRNG> generator;
};

}  // namespace

const std::string EncryptionAES::kInitialisationVector = "Tq7bWm2KxLp9ZcR4";
// The salt feeds the key derivation. Changing it changes every derived key, so text encrypted
// before the change no longer decrypts.
const std::string EncryptionAES::kKeyDerivationSalt = "vex::pubsub::EncryptionAES device key";

// The vector is the raw characters of the constant, one byte each.
EncryptionAES::EncryptionAES() : _iv(kInitialisationVector.begin(), kInitialisationVector.end()) {}

// Uses the _deviceId member as the key material; requireKey checks it before any cipher is built.
std::string EncryptionAES::encrypt(std::string user, std::string password) {
    return encryptusingAES(std::move(user), std::move(password), _deviceId);
}

std::pair<std::string, std::string> EncryptionAES::decrypt(std::string data) {
    return decryptusingAES(std::move(data), _deviceId);
}

// Rejects an empty user or password, and either field longer than kMaxFieldLength, before touching
// the key. The two fields are joined with _delimiter, encrypted, and passed through
// convertStringToHex.
std::string EncryptionAES::encryptusingAES(std::string user, std::string password,
                                           std::string key) {
    if (user.empty()) {
        throw InvalidUserDetailsException("Unable to save credentials: User ID is empty");
    }
    if (user.size() > kMaxFieldLength) {
        throw InvalidUserDetailsException(
            "Unable to save credentials:: Size of User ID more than 2000 characters");
    }
    if (password.empty()) {
        throw InvalidUserDetailsException("Unable to save credentials: Password is empty");
    }
    if (password.size() > kMaxFieldLength) {
        throw InvalidUserDetailsException(
            "Unable to save credentials: Size of Password more than 2000 characters");
    }
    requireKey(key);
    std::string details = generateUserDetails(user, password, _delimiter);
    CipherSetup setup(key, _iv);
    auto encryptor = setup.engine.createAES256Encryptor(setup.key, setup.iv, setup.mode,
                                                        setup.padding, setup.generator);
    return convertStringToHex(
        convertByteToString(crypto::encrypt(convertStringToByte(details), encryptor)));
}

// Reverses encryptusingAES: the text goes through convertHexToString, is decrypted, and is split
// at _delimiter into user and password.
std::pair<std::string, std::string> EncryptionAES::decryptusingAES(std::string data,
                                                                   std::string key) {
    requireKey(key);
    std::string sealed = convertHexToString(data);
    CipherSetup setup(key, _iv);
    auto decryptor = setup.engine.createAES256Decryptor(setup.key, setup.iv, setup.mode,
                                                        setup.padding, setup.generator);
    std::string details =
        convertByteToString(crypto::decrypt(convertStringToByte(sealed), decryptor));
    return getUserDetails(details, _delimiter);
}

// A plain byte-for-byte copy with no character conversion, so any byte value, zero included,
// survives the round trip.
std::vector<unsigned char> EncryptionAES::convertStringToByte(std::string text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string EncryptionAES::convertByteToString(std::vector<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace pubsub
}  // namespace vex
