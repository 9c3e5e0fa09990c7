// CRC-8 with the SAE J1850 polynomial (0x1D), MSB first, no reflection, no final XOR.
// The link itself carries no checksum; these routines serve callers that frame their own data.
#pragma once

#include "IO_types.h"

extern const uint8_T crc8_table_j1850[256];

// CRC over p[offset] .. p[offset + length - 1], starting from initVal.
uint8_T calculate_crc8_j1850_withInit(const uint8_T* p, uint8_T initVal, uint16_T offset,
                                      uint16_T length);
// The same with the customary start value 0xFF.
uint8_T calculate_crc8_j1850(const uint8_T* p, uint16_T offset, uint16_T length);
// 1 when p[offset + length] holds the CRC of the range before it, else 0.
uint8_T verify_crc8_j1850(const uint8_T* p, uint16_T offset, uint16_T length);

// Byte-packed storage: two octets share one 16-bit unit, low octet first. Position i feeds
// element p[i / 2] shifted right by 8 * (i mod 2); with 8-bit elements odd positions feed 0x00.
uint8_T calculate_crc8_j1850_withInit_bytePacked(const uint8_T* p, uint8_T initVal, uint16_T offset,
                                                 uint16_T length);
uint8_T calculate_crc8_j1850_bytePacked(const uint8_T* p, uint16_T offset, uint16_T length);
