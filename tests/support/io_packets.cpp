// IO packet encoding for tests.
#include "zktest/io_packets.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace zktest {

void appendU8(Bytes& out, uint8_t value) { out.push_back(value); }

void appendU16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void appendU32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void appendF32(Bytes& out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    appendU32(out, bits);
}

Bytes encodeRequest(const Request& request) {
    const uint32_t fixed = request.isRawRead ? 8 : 4;
    Bytes out;
    out.push_back(0xAA);
    appendU32(out, fixed + static_cast<uint32_t>(request.data.size()));
    out.push_back(request.uniqueId);
    appendU16(out, request.requestId);
    out.push_back(request.isRawRead);
    if (request.isRawRead) {
        appendU32(out, request.expectedSize);
    }
    out.insert(out.end(), request.data.begin(), request.data.end());
    return out;
}

std::optional<Response> decodeResponse(const Bytes& packet) {
    if (packet.size() < 10 || packet[0] != 0x55) {
        return std::nullopt;
    }
    Response r;
    r.payloadSize = packet[1] | packet[2] << 8 | packet[3] << 16 | static_cast<uint32_t>(packet[4]) << 24;
    if (r.payloadSize + 5 != packet.size()) {
        return std::nullopt;
    }
    r.uniqueId = packet[5];
    r.requestId = static_cast<uint16_t>(packet[6] | packet[7] << 8);
    r.isRawRead = packet[8];
    r.status = packet[9];
    r.data.assign(packet.begin() + 10, packet.end());
    return r;
}

Bytes fromHex(const std::string& hex) {
    Bytes out;
    std::string digits;
    for (char c : hex) {
        if (c != ' ') {
            digits.push_back(c);
        }
    }
    if (digits.size() % 2 != 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string toHex(const Bytes& bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

std::optional<Response> roundTrip(PairClient& client, const Request& request,
                                  std::chrono::milliseconds timeout) {
    if (!client.send(encodeRequest(request), timeout)) {
        return std::nullopt;
    }
    auto answer = client.receive(timeout);
    if (!answer) {
        return std::nullopt;
    }
    return decodeResponse(*answer);
}

}  // namespace zktest
