// AES-256 keys and cipher objects; the provider does the cipher work.
#include "foundation/crypto/AES.h"

#include <string>

#include "foundation/crypto/ICryptoProvider.h"
#include "foundation/crypto/utils/Exception.h"

namespace foundation {
namespace crypto {

// The size check runs on the moved-in bytes, so the message reports the length actually received:
// a 16-byte key throws with "not 16".
AESKey::AESKey(Bytes bytes) : _bytes(std::move(bytes)) {
    if (_bytes.size() != kSize) {
        throw utils::Exception("An AES-256 key has 32 bytes, not " + std::to_string(_bytes.size()));
    }
}

// All members are initialised before the checks, so a throw releases the moved-in provider, key
// and generator; the generator itself is not checked and may be empty.
AESCipher::AESCipher(std::shared_ptr<ICryptoProvider> provider, std::shared_ptr<AESKey> key,
                     Bytes iv, AESMode mode, PaddingMode padding, std::shared_ptr<PRNG> generator)
    : _provider(std::move(provider)),
      _key(std::move(key)),
      _iv(std::move(iv)),
      _mode(mode),
      _padding(padding),
      _generator(std::move(generator)) {
    if (!_provider || !_key) {
        throw utils::Exception("AES cipher needs a provider and a key");
    }
    if (_iv.size() != kIVSize) {
        throw utils::Exception("An AES IV has 16 bytes, not " + std::to_string(_iv.size()));
    }
    // Only 0 (CBC) and 1 (CTR) pass, and the padding value is not checked here.
    if (_mode != kAESModeCBC && _mode != kAESModeCTR) {
        throw utils::Exception("Unknown AES mode " + std::to_string(_mode));
    }
}

// Every encrypt and decrypt call goes through here and hands the provider the same key, IV, mode
// and padding each time.
Bytes AESCipher::run(const Bytes& input, bool encrypting) const {
    return _provider->aes256(input, *_key, _iv, _mode, _padding, encrypting);
}

Bytes encrypt(const Bytes& plaintext, const Encryptor& encryptor) {
    return encryptor.encrypt(plaintext);
}

// The shared_ptr overloads differ from the reference overloads only in refusing an empty pointer;
// the reference overloads call straight through.
Bytes encrypt(const Bytes& plaintext, const std::shared_ptr<Encryptor>& encryptor) {
    if (!encryptor) {
        throw utils::Exception("No encryptor");
    }
    return encryptor->encrypt(plaintext);
}

Bytes decrypt(const Bytes& ciphertext, const Decryptor& decryptor) {
    return decryptor.decrypt(ciphertext);
}

Bytes decrypt(const Bytes& ciphertext, const std::shared_ptr<Decryptor>& decryptor) {
    if (!decryptor) {
        throw utils::Exception("No decryptor");
    }
    return decryptor->decrypt(ciphertext);
}

}  // namespace crypto
}  // namespace foundation
