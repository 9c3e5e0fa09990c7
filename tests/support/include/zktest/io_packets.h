// Building IO request packets and reading response packets, as the IO server's client does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zktest/pair_client.h"

namespace zktest {

struct Request {
    uint16_t requestId = 0;
    Bytes data;
    uint8_t uniqueId = 1;
    uint8_t isRawRead = 0;          // non-zero adds the expected-size field
    uint32_t expectedSize = 0;      // sent only when isRawRead is non-zero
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
// Decodes a response packet; nothing when the bytes are not one well-formed response.
std::optional<Response> decodeResponse(const Bytes& packet);

// Little-endian helpers for request data.
void appendU8(Bytes& out, uint8_t value);
void appendU16(Bytes& out, uint16_t value);
void appendU32(Bytes& out, uint32_t value);
void appendF32(Bytes& out, float value);
Bytes fromHex(const std::string& hex);
std::string toHex(const Bytes& bytes);

// Sends one request and returns the next response (nothing on time-out or a malformed answer).
std::optional<Response> roundTrip(PairClient& client, const Request& request,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace zktest
