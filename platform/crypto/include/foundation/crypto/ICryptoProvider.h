// What a crypto back end supplies to CryptoEngine and the ciphers.
#pragma once

#include <cstddef>
#include <memory>

#include "foundation/crypto/AES.h"

namespace foundation {
namespace crypto {

class ICryptoProvider {
public:
    virtual ~ICryptoProvider() = default;

    virtual Bytes pbkdf2(const Bytes& password, const Bytes& salt, std::size_t keyLength,
                         unsigned iterations) = 0;
    virtual Bytes aes256(const Bytes& input, const AESKey& key, const Bytes& iv, AESMode mode,
                         PaddingMode padding, bool encrypting) = 0;
    virtual std::shared_ptr<PRNG> generator() = 0;
};

}  // namespace crypto
}  // namespace foundation
