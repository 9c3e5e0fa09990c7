// Base64 on OpenSSL's block coder, with the strict checks the block coder leaves out.
#include "foundation/crypto/utils/Base64.h"

#include <openssl/evp.h>

#include <climits>

#include "foundation/crypto/utils/Exception.h"

namespace foundation {
namespace crypto {
namespace utils {
namespace {

// Value of each ASCII character in the alphabet, -1 for the rest.
struct SextetTable {
    signed char value[128];
    constexpr SextetTable() : value() {
        for (int c = 0; c < 128; ++c) {
            value[c] = -1;
        }
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) {
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        }
    }
};
constexpr SextetTable kSextets;

int sextet(char16_t c) {
    return c < 128 ? kSextets.value[c] : -1;
}

[[noreturn]] void refuse(const std::string& why) {
    throw Exception("Invalid Base64 text: " + why);
}

}  // namespace

std::u16string base64Encode(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
        return {};
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3)) {
        throw Exception("Unable to encode in Base64. Reason=input too large");
    }
    std::string ascii(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&ascii[0]), bytes.data(),
                                  static_cast<int>(bytes.size()));
    return std::u16string(ascii.begin(), ascii.begin() + written);
}

std::vector<std::uint8_t> base64Decode(const std::u16string& text) {
    if (text.empty()) {
        return {};
    }
    if (text.size() % 4 != 0) {
        refuse("length " + std::to_string(text.size()) + " is not a multiple of 4");
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        refuse("too long");
    }
    std::size_t padding = 0;
    if (text[text.size() - 1] == u'=') {
        padding = text[text.size() - 2] == u'=' ? 2 : 1;
    }
    std::string ascii(text.size(), '=');
    std::size_t dataLength = text.size() - padding;
    // One branch-free pass narrows and checks; only a refusal pays for finding the culprit.
    unsigned invalid = 0;
    for (std::size_t i = 0; i < dataLength; ++i) {
        char16_t c = text[i];
        unsigned char narrow = static_cast<unsigned char>(c & 0x7F);
        invalid |=
            static_cast<unsigned>(c >> 7) | static_cast<unsigned>(kSextets.value[narrow] < 0);
        ascii[i] = static_cast<char>(narrow);
    }
    if (invalid != 0) {
        for (std::size_t i = 0; i < dataLength; ++i) {
            if (sextet(text[i]) < 0) {
                refuse("character at offset " + std::to_string(i) + " is not in the alphabet");
            }
        }
    }
    // The bits of the last character that fall beyond the data must be zero, so each byte string
    // has exactly one text.
    int last = sextet(text[dataLength - 1]);
    if ((padding == 1 && (last & 0x3) != 0) || (padding == 2 && (last & 0xF) != 0)) {
        refuse("non-zero bits after the last byte");
    }
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    int decoded =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(ascii.data()),
                        static_cast<int>(ascii.size()));
    if (decoded < 0) {
        refuse("rejected by the decoder");
    }
    // The block decoder counts the padding as zero bytes.
    bytes.resize(static_cast<std::size_t>(decoded) - padding);
    return bytes;
}

}  // namespace utils
}  // namespace crypto
}  // namespace foundation
