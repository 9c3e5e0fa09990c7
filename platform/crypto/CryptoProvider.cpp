// The crypto back end on OpenSSL 3.
#include "foundation/crypto/cryptopp/CryptoProvider.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <string>

#include "foundation/crypto/utils/Exception.h"

namespace foundation {
namespace crypto {
namespace cryptopp {
namespace {

// Reports the earliest error that OpenSSL queued on this thread, or "unknown" when it has no
// reason text. It then empties the queue so a later failure is not blamed on it, and falls back to
// "no detail" when the queue was empty.
[[noreturn]] void fail(const std::string& what) {
    unsigned long code = ERR_get_error();
    std::string reason =
        code != 0 ? ERR_reason_error_string(code) ? ERR_reason_error_string(code) : "unknown"
                  : "no detail";
    ERR_clear_error();
    throw utils::Exception(what + " failed: " + reason);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

class OpenSslGenerator : public PRNG {
public:
    Bytes generate(std::size_t count) override {
        Bytes out(count);
        // RAND_bytes takes an int length, so counts above INT_MAX are refused before the cast
        // could wrap.
        if (count > static_cast<std::size_t>(INT_MAX) ||
            RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
            fail("Random generation");
        }
        return out;
    }
};

}  // namespace

Bytes CryptoProvider::pbkdf2(const Bytes& password, const Bytes& salt, std::size_t keyLength,
                             unsigned iterations) {
    // Every length and count reaches PKCS5_PBKDF2_HMAC as an int, so each one is checked against
    // INT_MAX before narrowing.
    if (password.size() > INT_MAX || salt.size() > INT_MAX || keyLength > INT_MAX ||
        iterations > INT_MAX) {
        throw utils::Exception("PBKDF2 argument out of range");
    }
    Bytes key(keyLength);
    // HMAC-SHA-256 is the fixed PRF, and the derived key is written straight into the keyLength
    // bytes allocated above.
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                          static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(keyLength), key.data()) != 1) {
        fail("PBKDF2");
    }
    return key;
}

Bytes CryptoProvider::aes256(const Bytes& input, const AESKey& key, const Bytes& iv, AESMode mode,
                             PaddingMode padding, bool encrypting) {
    // Any mode other than CTR selects CBC; AESCipher has already refused values other than 0 and
    // 1.
    const EVP_CIPHER* cipher = mode == kAESModeCTR ? EVP_aes_256_ctr() : EVP_aes_256_cbc();
    // Leave room for one block of padding; stay inside the int lengths of EVP.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - 32) {
        throw utils::Exception("AES input too large");
    }
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, key.bytes().data(), iv.data(),
                                      encrypting ? 1 : 0) != 1) {
        fail("AES initialisation");
    }
    // Padding is set after initialisation. With None, CBC input that is not a whole number of
    // 16-byte blocks fails in the final step.
    EVP_CIPHER_CTX_set_padding(context.get(), padding == PaddingMode::PKCS7 ? 1 : 0);
    // Update plus final never produce more than the input plus one block, so 32 spare bytes are
    // enough. For example, 20 bytes encrypted with PKCS#7 give 16 bytes from update and 16 from
    // final, 32 in all.
    Bytes output(input.size() + 32);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                         static_cast<int>(input.size())) != 1) {
        fail(encrypting ? "AES encryption" : "AES decryption");
    }
    // When decrypting with PKCS#7, a wrong key or damaged data usually shows up here as a padding
    // failure.
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
        fail(encrypting ? "AES encryption" : "AES decryption");
    }
    // Trims the buffer to the bytes actually produced; in CTR mode the output is as long as the
    // input.
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

// Builds a new generator on each call, and a caller may keep it independently of the provider.
std::shared_ptr<PRNG> CryptoProvider::generator() {
    return std::make_shared<OpenSslGenerator>();
}

}  // namespace cryptopp
}  // namespace crypto
}  // namespace foundation
