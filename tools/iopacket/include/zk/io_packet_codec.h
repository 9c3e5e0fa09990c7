// IO request and response packets as the IO server's client builds and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zk::io {

using Bytes = std::vector<uint8_t>;

struct Request {
    uint16_t requestId = 0;
    Bytes data;
    uint8_t uniqueId = 1;
    uint8_t isRawRead = 0;      // non-zero adds the expected-size field
    uint32_t expectedSize = 0;  // sent only when isRawRead is non-zero
};

struct Response {
    uint8_t uniqueId = 0;
    uint16_t requestId = 0;
    uint8_t isRawRead = 0;
    uint8_t status = 0;
    uint32_t payloadSize = 0;
    Bytes data;
};

Bytes encodeRequest(const Request& request);
// Decodes one response packet; nothing when the bytes are not exactly one well-formed response.
std::optional<Response> decodeResponse(const Bytes& packet);

// Little-endian builders for request data and readers for response data.
void appendU8(Bytes& out, uint8_t value);
void appendU16(Bytes& out, uint16_t value);
void appendU32(Bytes& out, uint32_t value);
void appendF32(Bytes& out, float value);
uint16_t readU16(const Bytes& in, size_t offset);
uint32_t readU32(const Bytes& in, size_t offset);

// Hexadecimal text; spaces are ignored on input. fromHex throws std::invalid_argument on bad text.
Bytes fromHex(const std::string& hex);
std::string toHex(const Bytes& bytes);

}  // namespace zk::io
