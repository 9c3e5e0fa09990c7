// The crypto back end, on OpenSSL's EVP interface: PBKDF2 with HMAC-SHA-256, AES-256 in CBC or CTR
// mode, and OpenSSL's random generator.
#pragma once

#include "foundation/crypto/ICryptoProvider.h"

namespace foundation {
namespace crypto {
namespace cryptopp {

class CryptoProvider : public ICryptoProvider {
public:
    Bytes pbkdf2(const Bytes& password, const Bytes& salt, std::size_t keyLength,
                 unsigned iterations) override;
    Bytes aes256(const Bytes& input, const AESKey& key, const Bytes& iv, AESMode mode,
                 PaddingMode padding, bool encrypting) override;
    std::shared_ptr<PRNG> generator() override;
};

}  // namespace cryptopp
}  // namespace crypto
}  // namespace foundation
