// AES-256 pieces of the crypto component: the key, the mode and padding values, the random
// generator, and encryptor/decryptor objects that hold one key, IV, mode and padding each.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace foundation {
namespace crypto {

using Bytes = std::vector<unsigned char>;

// Mode values as stored alongside encrypted files: 0 is CBC (the default), 1 is CTR.
using AESMode = int;
constexpr AESMode kAESModeCBC = 0;
constexpr AESMode kAESModeCTR = 1;

// PKCS#7 (the default) lets CBC take any input length; None requires whole 16-byte blocks.
enum class PaddingMode { PKCS7 = 0, None = 1 };

class AESKey {
public:
    static constexpr std::size_t kSize = 32;
    explicit AESKey(Bytes bytes);  // exactly kSize bytes, else utils::Exception
    const Bytes& bytes() const { return _bytes; }

private:
    Bytes _bytes;
};

// Cryptographically strong random bytes.
class PRNG {
public:
    virtual ~PRNG() = default;
    virtual Bytes generate(std::size_t count) = 0;
};

class ICryptoProvider;

// Common state of encryptor and decryptor; the provider does the work.
class AESCipher {
public:
    static constexpr std::size_t kIVSize = 16;
    AESCipher(std::shared_ptr<ICryptoProvider> provider, std::shared_ptr<AESKey> key, Bytes iv,
              AESMode mode, PaddingMode padding, std::shared_ptr<PRNG> generator);
    virtual ~AESCipher() = default;

protected:
    Bytes run(const Bytes& input, bool encrypting) const;

private:
    std::shared_ptr<ICryptoProvider> _provider;
    std::shared_ptr<AESKey> _key;
    Bytes _iv;
    AESMode _mode;
    PaddingMode _padding;
    std::shared_ptr<PRNG> _generator;  // kept for modes that draw their own nonces
};

class Encryptor : public AESCipher {
public:
    using AESCipher::AESCipher;
    Bytes encrypt(const Bytes& plaintext) const { return run(plaintext, true); }
};

class Decryptor : public AESCipher {
public:
    using AESCipher::AESCipher;
    // Throws utils::Exception when the padding does not check out (for example a wrong key).
    Bytes decrypt(const Bytes& ciphertext) const { return run(ciphertext, false); }
};

Bytes encrypt(const Bytes& plaintext, const Encryptor& encryptor);
Bytes encrypt(const Bytes& plaintext, const std::shared_ptr<Encryptor>& encryptor);
Bytes decrypt(const Bytes& ciphertext, const Decryptor& decryptor);
Bytes decrypt(const Bytes& ciphertext, const std::shared_ptr<Decryptor>& decryptor);

}  // namespace crypto
}  // namespace foundation
