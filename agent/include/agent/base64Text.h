// Binary data as Base64 text (RFC 4648, standard alphabet, "=" padding) on the agent's topics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The Base64 text of the bytes [begin, end); "" for an empty range. Failures are thrown as
// foundation::crypto::utils::Exception "Unable to encode in Base64. Reason=...".
std::string encodeBase64(const uint8_t* begin, const uint8_t* end);

// The bytes of a Base64 payload. Malformed text (wrong length, characters outside the alphabet,
// misplaced padding, text that is not UTF-8) is refused by throwing.
std::vector<uint8_t> decodeBase64Payload(const std::string& text);
