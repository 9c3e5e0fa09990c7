// Base64 of the agent's answers and request payloads.
#include "agent/base64Text.h"

#include <openssl/evp.h>

#include <climits>
#include <stdexcept>

#include "fl/i18n/i18n.h"
#include "foundation/crypto/utils/Base64.h"
#include "foundation/crypto/utils/Exception.h"

std::string encodeBase64(const uint8_t* begin, const uint8_t* end) {
    if (begin == end) {
        return {};
    }
    try {
        const auto length = static_cast<size_t>(end - begin);
        if (length > static_cast<size_t>(INT_MAX / 4 * 3)) {
            throw std::length_error("input too large");
        }
        // An IO answer of several MiB is encoded straight into its text, without the UTF-16 copy
        // of the platform encoder.
        std::string text(4 * ((length + 2) / 3), '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), begin,
                                            static_cast<int>(length));
        if (written < 0 || static_cast<size_t>(written) != text.size()) {
            throw std::runtime_error("encoder wrote " + std::to_string(written) + " characters");
        }
        return text;
    } catch (const std::exception& e) {
        throw foundation::crypto::utils::Exception(
            std::string("Unable to encode in Base64. Reason=") + e.what());
    }
}

std::vector<uint8_t> decodeBase64Payload(const std::string& text) {
    return foundation::crypto::utils::base64Decode(fl::i18n::to_ustring(text));
}
