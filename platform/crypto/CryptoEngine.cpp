// The crypto component's front: argument checks, text to bytes, then the provider.
#include "foundation/crypto/CryptoEngine.h"

#include "fl/i18n/i18n.h"
#include "foundation/crypto/utils/Exception.h"

namespace foundation {
namespace crypto {
namespace {

// Converts UTF-16 to UTF-8 bytes, so the derived key depends on the text and not on its in-memory
// encoding; a conversion failure is rethrown as utils::Exception carrying the library's message.
Bytes utf8Bytes(const std::u16string& text) {
    try {
        std::string utf8 = fl::i18n::to_string(text);
        return Bytes(utf8.begin(), utf8.end());
    } catch (const fl::i18n::TextConversionException& e) {
        throw utils::Exception(std::string("Key derivation input: ") + e.what());
    }
}

}  // namespace

// Every other method uses the provider without checking it, so an empty one is refused here once.
CryptoEngine::CryptoEngine(std::shared_ptr<ICryptoProvider> provider)
    : _provider(std::move(provider)) {
    if (!_provider) {
        throw utils::Exception("CryptoEngine needs a provider");
    }
}

// Password and salt are each encoded as UTF-8 before the provider sees them, so a salt of u"é"
// becomes two bytes. A key length or iteration count of zero is refused here, and the provider
// applies its own INT_MAX limits afterwards.
Bytes CryptoEngine::deriveKeyUsingPBKDF2(const std::u16string& password, const std::u16string& salt,
                                         std::size_t keyLength, unsigned iterations) {
    if (keyLength == 0 || iterations == 0) {
        throw utils::Exception("PBKDF2 needs a key length and an iteration count above 0");
    }
    return _provider->pbkdf2(utf8Bytes(password), utf8Bytes(salt), keyLength, iterations);
}

// AESKey receives a copy of keyBytes and throws unless it holds exactly 32 bytes.
std::shared_ptr<AESKey> CryptoEngine::createAES256Key(const Bytes& keyBytes) {
    return std::make_shared<AESKey>(keyBytes);
}

// Returns whatever the provider builds; the OpenSSL provider builds a new generator object on each
// call.
std::shared_ptr<PRNG> CryptoEngine::getDefaultCryptoPRNG() {
    return _provider->generator();
}

// Both factories share the engine's provider with the new cipher. IV length, mode and a missing
// key are checked in the AESCipher constructor, so bad values throw from here.
std::shared_ptr<Encryptor> CryptoEngine::createAES256Encryptor(std::shared_ptr<AESKey> key,
                                                               const Bytes& iv, AESMode mode,
                                                               PaddingMode padding,
                                                               std::shared_ptr<PRNG> generator) {
    return std::make_shared<Encryptor>(_provider, std::move(key), iv, mode, padding,
                                       std::move(generator));
}

std::shared_ptr<Decryptor> CryptoEngine::createAES256Decryptor(std::shared_ptr<AESKey> key,
                                                               const Bytes& iv, AESMode mode,
                                                               PaddingMode padding,
                                                               std::shared_ptr<PRNG> generator) {
    return std::make_shared<Decryptor>(_provider, std::move(key), iv, mode, padding,
                                       std::move(generator));
}

}  // namespace crypto
}  // namespace foundation
