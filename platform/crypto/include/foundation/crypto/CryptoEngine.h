// Front of the crypto component: key derivation and AES-256 objects over one provider.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "foundation/crypto/AES.h"
#include "foundation/crypto/ICryptoProvider.h"

namespace foundation {
namespace crypto {

class CryptoEngine {
public:
    explicit CryptoEngine(std::shared_ptr<ICryptoProvider> provider);

    // PBKDF2 with HMAC-SHA-256. Both texts enter the derivation as their UTF-8 bytes; text that is
    // not valid UTF-16 is refused.
    Bytes deriveKeyUsingPBKDF2(const std::u16string& password, const std::u16string& salt,
                               std::size_t keyLength, unsigned iterations);

    std::shared_ptr<AESKey> createAES256Key(const Bytes& keyBytes);
    AESMode getDefaultAESMode() const { return kAESModeCBC; }
    PaddingMode getDefaultAESPaddingMode() const { return PaddingMode::PKCS7; }
    std::shared_ptr<PRNG> getDefaultCryptoPRNG();

    // The IV must be 16 bytes and the mode one of the kAESMode values, else utils::Exception.
    std::shared_ptr<Encryptor> createAES256Encryptor(std::shared_ptr<AESKey> key, const Bytes& iv,
                                                     AESMode mode, PaddingMode padding,
                                                     std::shared_ptr<PRNG> generator);
    std::shared_ptr<Decryptor> createAES256Decryptor(std::shared_ptr<AESKey> key, const Bytes& iv,
                                                     AESMode mode, PaddingMode padding,
                                                     std::shared_ptr<PRNG> generator);

private:
    std::shared_ptr<ICryptoProvider> _provider;
};

}  // namespace crypto
}  // namespace foundation
