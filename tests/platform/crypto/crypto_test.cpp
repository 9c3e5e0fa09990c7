// The crypto component: AES-256 round trips over many lengths, refusals, PBKDF2 and Base64.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "foundation/crypto/CryptoEngine.h"
#include "foundation/crypto/cryptopp/CryptoProvider.h"
#include "foundation/crypto/utils/Base64.h"
#include "foundation/crypto/utils/Exception.h"

namespace foundation {
namespace crypto {
namespace {

// 16 bytes, one AES block. Every seal and open here uses this IV, and a 15-byte IV is refused
// below.
const Bytes kIV = {'T', 'q', '7', 'b', 'W', 'm', '2', 'K', 'x', 'L', 'p', '9', 'Z', 'c', 'R', '4'};

// Wraps an engine on the cryptopp provider. seal and open with the same keyFill share key and IV,
// so they must round-trip.
struct Fixture {
    CryptoEngine engine{std::make_shared<cryptopp::CryptoProvider>()};

    std::shared_ptr<AESKey> key(unsigned char fill) {
        // A key of kSize copies of one byte; key(9) must equal the 32 bytes of 9 handed to OpenSSL
        // below.
        return engine.createAES256Key(Bytes(AESKey::kSize, fill));
    }
    Bytes seal(const Bytes& plain, unsigned char keyFill, AESMode mode, PaddingMode padding) {
        return encrypt(plain, engine.createAES256Encryptor(key(keyFill), kIV, mode, padding,
                                                           engine.getDefaultCryptoPRNG()));
    }
    Bytes open(const Bytes& sealed, unsigned char keyFill, AESMode mode, PaddingMode padding) {
        return decrypt(sealed, engine.createAES256Decryptor(key(keyFill), kIV, mode, padding,
                                                            engine.getDefaultCryptoPRNG()));
    }
};

// Byte i is i*31+7 cut to 8 bits, so the data repeats only every 256 bytes and is never constant.
Bytes pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    }
    return bytes;
}

TEST(CryptoAES, AnyLengthRoundTripsInEveryMode) {
    Fixture f;
    EXPECT_EQ(f.engine.getDefaultAESMode(), kAESModeCBC);
    EXPECT_EQ(f.engine.getDefaultAESPaddingMode(), PaddingMode::PKCS7);
    for (AESMode mode : {kAESModeCBC, kAESModeCTR}) {
        // Lengths sit around the 16-byte block edges, plus two large sizes.
        for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 255, 4096, 100003}) {
            Bytes plain = pattern(length);
            Bytes sealed = f.seal(plain, 1, mode, PaddingMode::PKCS7);
            if (mode == kAESModeCBC) {
                // PKCS7 always adds 1 to 16 bytes: length 15 seals to 16, length 16 to 32, and
                // length 0 to 16.
                EXPECT_EQ(sealed.size(), (length / 16 + 1) * 16) << length;
            }
            if (length > 0) {
                EXPECT_NE(sealed, plain);
            }
            EXPECT_EQ(f.open(sealed, 1, mode, PaddingMode::PKCS7), plain)
                << "mode " << mode << " length " << length;
        }
    }
}

TEST(CryptoAES, MatchesBareOpenSslCbc) {
    // The stored files must stay readable by any AES-256-CBC/PKCS#7 implementation.
    Fixture f;
    // The literal 0 is passed as the mode here, and the result must equal OpenSSL's AES-256-CBC
    // with its default PKCS7 padding.
    Bytes plain = pattern(50);
    Bytes key(32, 9);
    // Padding adds at most one block, so 16 spare bytes suffice. The buffer is then cut to what
    // was written: 64 bytes for 50.
    Bytes expected(plain.size() + 16);
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), kIV.data());
    EVP_EncryptUpdate(ctx, expected.data(), &n1, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, expected.data() + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    expected.resize(static_cast<std::size_t>(n1 + n2));
    EXPECT_EQ(f.seal(plain, 9, 0, PaddingMode::PKCS7), expected);
}

TEST(CryptoAES, WrongKeyAndBadArgumentsAreRefused) {
    Fixture f;
    Bytes sealed = f.seal(pattern(40), 1, kAESModeCBC, PaddingMode::PKCS7);
    // Decrypting with a different key must throw rather than return other bytes.
    EXPECT_THROW(f.open(sealed, 2, kAESModeCBC, PaddingMode::PKCS7), utils::Exception);
    // One byte short, the ciphertext is no longer whole blocks and is refused.
    Bytes truncated(sealed.begin(), sealed.end() - 1);
    EXPECT_THROW(f.open(truncated, 1, kAESModeCBC, PaddingMode::PKCS7), utils::Exception);
    // Without padding CBC takes whole blocks only.
    EXPECT_THROW(f.seal(pattern(17), 1, kAESModeCBC, PaddingMode::None), utils::Exception);
    // 32 bytes are two whole blocks, so unpadded CBC round-trips them unchanged.
    EXPECT_EQ(f.open(f.seal(pattern(32), 1, kAESModeCBC, PaddingMode::None), 1, kAESModeCBC,
                     PaddingMode::None),
              pattern(32));

    // Only a key of exactly kSize bytes is accepted; 31 and 48 bytes are refused.
    EXPECT_THROW(f.engine.createAES256Key(Bytes(31)), utils::Exception);
    EXPECT_THROW(f.engine.createAES256Key(Bytes(48)), utils::Exception);
    EXPECT_THROW(f.engine.createAES256Encryptor(f.key(1), Bytes(15), 0, PaddingMode::PKCS7,
                                                f.engine.getDefaultCryptoPRNG()),
                 utils::Exception);
    // 7 is not one of the modes and is refused.
    EXPECT_THROW(f.engine.createAES256Encryptor(f.key(1), kIV, 7, PaddingMode::PKCS7,
                                                f.engine.getDefaultCryptoPRNG()),
                 utils::Exception);
}

TEST(CryptoPBKDF2, KnownVectorAndUtf8Input) {
    Fixture f;
    // RFC 7914 section 11: PBKDF2-HMAC-SHA256("passwd", "salt", 1, 64), first 32 bytes.
    Bytes key = f.engine.deriveKeyUsingPBKDF2(u"passwd", u"salt", 32, 1);
    const Bytes expected = {0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91,
                            0xc2, 0x25, 0x44, 0xb6, 0x05, 0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde,
                            0x04, 0x65, 0xe6, 0x8b, 0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc};
    EXPECT_EQ(key, expected);
    // Different passwords with the same salt and count must give different keys.
    EXPECT_NE(f.engine.deriveKeyUsingPBKDF2(u"serial1", u"norvik-plc", 32, 20),
              f.engine.deriveKeyUsingPBKDF2(u"serial2", u"norvik-plc", 32, 20));
    // A lone high surrogate is not valid UTF-16, and derivation from it throws.
    EXPECT_THROW(f.engine.deriveKeyUsingPBKDF2(std::u16string(1, char16_t(0xD800)), u"s", 32, 1),
                 utils::Exception);
    EXPECT_EQ(f.engine.getDefaultCryptoPRNG()->generate(64).size(), 64u);
}

// Widens each char to one UTF-16 unit, which is correct only for ASCII, the only characters Base64
// text holds.
std::u16string u16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

TEST(CryptoBase64, Rfc4648VectorsBothWays) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
    };
    for (const auto& [plain, encoded] : vectors) {
        std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(utils::base64Encode(bytes), u16(encoded)) << plain;
        EXPECT_EQ(utils::base64Decode(u16(encoded)), bytes) << encoded;
    }
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    // Lengths 0, 37, 74 and so on up to 222 leave remainders 0, 1 and 2 after division by 3, so
    // every padding form round-trips.
    for (std::size_t length = 0; length <= all.size(); length += 37) {
        std::vector<std::uint8_t> bytes(all.begin(), all.begin() + length);
        EXPECT_EQ(utils::base64Decode(utils::base64Encode(bytes)), bytes) << length;
    }
}

TEST(CryptoBase64, MalformedTextIsRefused) {
    std::u16string nonAscii = u"Zm9" + std::u16string(1, char16_t(0x00C4));
    // Refused: short or missing padding, too much padding, padding first or in the middle, a
    // space, a newline, the URL-safe letters, nonzero bits left over before the padding (Zh==,
    // Zm9=), a non-ASCII unit and an embedded NUL.
    const std::vector<std::u16string> refused = {
        u"Zg=",    u"Zg",   u"Z===", u"=Zg=", u"Zg==Zg==", u"Zm 9v",
        u"Zm9v\n", u"Zm-_", u"Zh==", u"Zm9=", nonAscii,    std::u16string(u"Zm\0v", 4),
    };
    for (const std::u16string& text : refused) {
        EXPECT_THROW(utils::base64Decode(text), utils::Exception)
            << std::string(text.begin(), text.end());
    }
}

}  // namespace
}  // namespace crypto
}  // namespace foundation
