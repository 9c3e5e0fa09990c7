// IO packet encoding and decoding on the client side.
#include "zk/io_packet_codec.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace zk::io {

void appendU8(Bytes& out, uint8_t value) { out.push_back(value); }

// Low byte first, so 0x1234 appends 0x34 and then 0x12.
void appendU16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void appendU32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// memcpy copies the float's bit pattern, which goes out as a little-endian u32; 1.0f appends 00 00
// 80 3F.
void appendF32(Bytes& out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    appendU32(out, bits);
}

// Throws std::out_of_range unless both bytes lie inside the data; readU32 does the same for four
// bytes.
uint16_t readU16(const Bytes& in, size_t offset) {
    if (offset + 2 > in.size()) {
        throw std::out_of_range("readU16 beyond the data");
    }
    return static_cast<uint16_t>(in[offset] | in[offset + 1] << 8);
}

uint32_t readU32(const Bytes& in, size_t offset) {
    if (offset + 4 > in.size()) {
        throw std::out_of_range("readU32 beyond the data");
    }
    return static_cast<uint32_t>(in[offset]) | static_cast<uint32_t>(in[offset + 1]) << 8 |
           static_cast<uint32_t>(in[offset + 2]) << 16 | static_cast<uint32_t>(in[offset + 3]) << 24;
}

// The layout is marker 0xAA, a u32 length of everything after these first five bytes, unique id,
// u16 request id and raw-read flag. The u32 expected size follows only for raw reads, then the
// data.
Bytes encodeRequest(const Request& request) {
    // The 4 counts unique id (1), request id (2) and flag (1); a raw read adds 4 for the expected
    // size. A plain request with 3 data bytes gets length 7 and is 12 bytes long.
    const uint32_t fixed = request.isRawRead ? 8 : 4;
    Bytes out;
    out.reserve(9 + fixed + request.data.size());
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
    // A response needs at least its ten header bytes: marker 0x55, u32 length, unique id, u16
    // request id, flags and status.
    if (packet.size() < 10 || packet[0] != 0x55) {
        return std::nullopt;
    }
    Response r;
    r.payloadSize = readU32(packet, 1);
    // The length counts everything after the first five bytes, so a response with 2 data bytes has
    // length 7 and is 12 bytes long. The sum is taken in 64 bits so that a length near 2^32 cannot
    // wrap. Extra or missing bytes make the packet fail.
    if (static_cast<uint64_t>(r.payloadSize) + 5 != packet.size()) {
        return std::nullopt;
    }
    r.uniqueId = packet[5];
    r.requestId = readU16(packet, 6);
    r.isRawRead = packet[8];
    r.status = packet[9];
    r.data.assign(packet.begin() + 10, packet.end());
    return r;
}

// Spaces are skipped anywhere, even between the two digits of one byte, so "a b" gives 0xAB. Text
// with no digits at all gives no bytes.
Bytes fromHex(const std::string& hex) {
    std::string digits;
    for (char c : hex) {
        if (c == ' ') {
            continue;
        }
        if (!isxdigit(static_cast<unsigned char>(c))) {
            throw std::invalid_argument("not a hexadecimal digit: '" + std::string(1, c) + "'");
        }
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0) {
        throw std::invalid_argument("odd number of hexadecimal digits");
    }
    Bytes out;
    out.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Lowercase with no separators: {0x0A, 0xFF} gives "0aff".
std::string toHex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

}  // namespace zk::io
