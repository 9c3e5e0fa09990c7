// CRC-8 (SAE J1850) routines of the packet layer.
#include "IO_checksum.h"

namespace {

constexpr uint8_T kPolynomial = 0x1D;

struct Crc8Table {
    uint8_T entries[256];
};

// Each entry is the CRC register after shifting its index through eight rounds.
constexpr Crc8Table makeTable() {
    Crc8Table table{};
    for (int n = 0; n < 256; ++n) {
        uint8_T crc = static_cast<uint8_T>(n);
        for (int bit = 0; bit < 8; ++bit) {
            // MSB-first step: when the top bit is set it is shifted out and the polynomial is
            // XORed in. For index 1 the bit reaches 0x80 after seven shifts, and the eighth gives
            // 0x00 ^ 0x1D = 0x1D.
            crc = (crc & 0x80) ? static_cast<uint8_T>((crc << 1) ^ kPolynomial)
                               : static_cast<uint8_T>(crc << 1);
        }
        table.entries[n] = crc;
    }
    return table;
}

constexpr Crc8Table kTable = makeTable();
// These known entries tie the generated table to J1850 at compile time, so a wrong polynomial or
// shift direction stops the build.
static_assert(kTable.entries[1] == 0x1D && kTable.entries[2] == 0x3A && kTable.entries[255] == 0xC4,
              "J1850 table");

}  // namespace

// ROW(i) expands to entries i to i+7, so the 32 rows give all 256 values of the constexpr table to
// the exported array.
const uint8_T crc8_table_j1850[256] = {
#define ROW(i)                                                                                   \
    kTable.entries[i], kTable.entries[i + 1], kTable.entries[i + 2], kTable.entries[i + 3],      \
        kTable.entries[i + 4], kTable.entries[i + 5], kTable.entries[i + 6], kTable.entries[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

uint8_T calculate_crc8_j1850_withInit(const uint8_T* p, uint8_T initVal, uint16_T offset,
                                      uint16_T length) {
    uint8_T crc = initVal;
    // The end is held in 32 bits, so offset + length above 65535 is not cut back to 16 bits.
    const uint32_T end = static_cast<uint32_T>(offset) + length;
    for (uint32_T i = offset; i < end; ++i) {
        // One table lookup does the eight shift rounds for the byte XORed into the register.
        crc = crc8_table_j1850[(crc ^ p[i]) & 0xFF];
    }
    return crc;
}

uint8_T calculate_crc8_j1850(const uint8_T* p, uint16_T offset, uint16_T length) {
    return calculate_crc8_j1850_withInit(p, 0xFF, offset, length);
}

uint8_T verify_crc8_j1850(const uint8_T* p, uint16_T offset, uint16_T length) {
    const uint32_T checksumAt = static_cast<uint32_T>(offset) + length;
    // The checksum byte sits right after the range, so p must hold offset + length + 1 bytes.
    return p[checksumAt] == calculate_crc8_j1850(p, offset, length) ? 1 : 0;
}

uint8_T calculate_crc8_j1850_withInit_bytePacked(const uint8_T* p, uint8_T initVal, uint16_T offset,
                                                 uint16_T length) {
    uint8_T crc = initVal;
    const uint32_T end = static_cast<uint32_T>(offset) + length;
    for (uint32_T i = offset; i < end; ++i) {
        // Octet storage cannot hold a second octet in the upper half of an element, so every
        // odd position reads as zero; a 16-bit element store would carry it there.
        const uint32_T element = p[i / 2];
        // Position 4 takes the low octet of p[2] and position 5 its upper half.
        const uint8_T octet = static_cast<uint8_T>(element >> (8 * (i % 2)));
        crc = crc8_table_j1850[(crc ^ octet) & 0xFF];
    }
    return crc;
}

uint8_T calculate_crc8_j1850_bytePacked(const uint8_T* p, uint16_T offset, uint16_T length) {
    return calculate_crc8_j1850_withInit_bytePacked(p, 0xFF, offset, length);
}
