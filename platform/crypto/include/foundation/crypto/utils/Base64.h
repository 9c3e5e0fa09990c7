// Base64 of RFC 4648: standard alphabet, "=" padding, no line breaks. The text side is UTF-16 as
// the platform's text library hands it around.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {
namespace crypto {
namespace utils {

std::u16string base64Encode(const std::vector<std::uint8_t>& bytes);

// Strict: the length must be a multiple of 4, every character from the alphabet, at most two "="
// and only at the end, and the unused bits of the last group zero. Anything else (white space,
// the URL-safe alphabet, text beyond ASCII) throws Exception. Empty text gives no bytes.
std::vector<std::uint8_t> base64Decode(const std::u16string& text);

}  // namespace utils
}  // namespace crypto
}  // namespace foundation
