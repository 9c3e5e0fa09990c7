// Packing routines and CRC-8 vectors of the packet layer.
#include <gtest/gtest.h>

#include <cstring>

#include "IO_checksum.h"
#include "IO_packet.h"

// Every multi-byte value is read least significant byte first: 78 56 34 12 gives 0x5678 from two
// bytes and 0x12345678 from four. The float cases are IEEE single bit patterns 0x3F800000 and
// 0xC0200000, stored low byte first.
TEST(Packing, LittleEndianWhateverTheHost) {
    const uint8_T bytes[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(packBytesInto16BitInteger(bytes), 0x5678);
    EXPECT_EQ(packBytesInto32BitInteger(bytes), 0x12345678u);

    const uint8_T one[4] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(hexto32BitFloat(one), 1.0f);
    const uint8_T minusTwoAndHalf[4] = {0x00, 0x00, 0x20, 0xC0};
    EXPECT_EQ(hexto32BitFloat(minusTwoAndHalf), -2.5f);

    uint8_T out[4] = {};
    const uint16_T value = 0xFF01;
    byteUnpack16Bits(out, &value);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0xFF);

    // 0x800000 unpacks to 00 00 80 00, low byte first.
    unpack32BitstoByte(0x800000, out);
    const uint8_T expected[4] = {0x00, 0x00, 0x80, 0x00};
    EXPECT_EQ(memcmp(out, expected, 4), 0);
    unpack32BitstoByte(0xDEADBEEF, out);
    EXPECT_EQ(packBytesInto32BitInteger(out), 0xDEADBEEFu);
}

TEST(Crc8J1850, TableAndKnownVectors) {
    // Each table entry is the CRC of that single byte, so entry 1 equals the polynomial 0x1D.
    EXPECT_EQ(crc8_table_j1850[0], 0x00);
    EXPECT_EQ(crc8_table_j1850[1], 0x1D);
    EXPECT_EQ(crc8_table_j1850[2], 0x3A);
    EXPECT_EQ(crc8_table_j1850[255], 0xC4);

    const uint8_T digits[] = "123456789";
    const uint8_T letters[] = "abc";
    // Arguments are buffer, offset and length, as the offset-equivalence check below shows.
    EXPECT_EQ(calculate_crc8_j1850(digits, 0, 9), 0xB4);
    EXPECT_EQ(calculate_crc8_j1850(letters, 0, 3), 0x65);
    // A zero length returns 0xFF, so that is the start value here, whereas the withInit form
    // returns its own start value.
    EXPECT_EQ(calculate_crc8_j1850(digits, 3, 0), 0xFF) << "empty range returns the start value";
    EXPECT_EQ(calculate_crc8_j1850_withInit(digits, 0x00, 0, 0), 0x00);
    // An offset range equals the CRC of the same bytes at offset 0.
    EXPECT_EQ(calculate_crc8_j1850(digits, 6, 3), calculate_crc8_j1850(digits + 6, 0, 3));
}

TEST(Crc8J1850, VerifyChecksFollowingByte) {
    uint8_T frame[5] = {0xAA, 0x01, 0x02, 0x03, 0x00};
    frame[4] = calculate_crc8_j1850(frame, 0, 4);
    // verify compares the CRC of the range with the byte right after it, here frame[4].
    EXPECT_EQ(verify_crc8_j1850(frame, 0, 4), 1);
    frame[2] ^= 0x10;
    // Flipping one bit in the covered range makes the check fail.
    EXPECT_EQ(verify_crc8_j1850(frame, 0, 4), 0);
}

// Position i reads p[i/2] when i is even and zero when i is odd, so p[2] and p[3] are never read
// across the four positions.
TEST(Crc8J1850, BytePackedFeedsZeroAtOddPositionsOfOctetStorage) {
    const uint8_T p[] = {0x31, 0x32, 0x33, 0x34};
    // Positions 0..3 read p[0], high half of p[0] (0), p[1], high half of p[1] (0).
    const uint8_T fed[] = {0x31, 0x00, 0x32, 0x00};
    EXPECT_EQ(calculate_crc8_j1850_bytePacked(p, 0, 4), calculate_crc8_j1850(fed, 0, 4));
    // From position 2: p[1], 0, p[2].
    const uint8_T fedFromTwo[] = {0x32, 0x00, 0x33};
    EXPECT_EQ(calculate_crc8_j1850_withInit_bytePacked(p, 0x12, 2, 3),
              calculate_crc8_j1850_withInit(fedFromTwo, 0x12, 0, 3));
}
