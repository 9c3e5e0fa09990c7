// Request handlers of the I2C buses (ids 4-13). Status codes are ZK_I2C_Status_Type cut to 8
// bits; every handler that touches a bus starts from ZK_I2C_NO_ACKNOWLEDGE, which is also the
// answer for a bus that is not open, a bus number of 2 or more, or a request too short or too
// long to serve.
#pragma once

#include "IO_types.h"

// Addresses outside 8-119 are reserved by the I2C standard and never touch the bus.
constexpr uint16_T MINIMUM_USABLE_7BIT_I2CADDRESS_08 = 8;
constexpr uint16_T MAXIMUM_USABLE_7BIT_I2CADDRESS_119 = 119;

constexpr uint8_T REPEATED_START = 1;
constexpr uint8_T NO_REPEATED_START = 0;
constexpr uint8_T DONT_ACKNOWLEDGE_BYTE = 0;

void enableI2C(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
               uint32_T* peripheralDataSizeResponse, uint8_T* status);
void disableI2C(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                uint32_T* peripheralDataSizeResponse, uint8_T* status);
void scanI2CBus(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                uint32_T* peripheralDataSizeResponse, uint8_T* status);
void openI2CBus(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                uint32_T* peripheralDataSizeResponse, uint8_T* status);
void rawI2CWrite(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                 uint32_T* peripheralDataSizeResponse, uint8_T* status);
void rawI2CRead(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                uint32_T* peripheralDataSizeResponse, uint8_T* status);
void registerI2CRead(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                     uint32_T* peripheralDataSizeResponse, uint8_T* status);
void registerI2CWrite(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                      uint32_T* peripheralDataSizeResponse, uint8_T* status);
void closeI2CBus(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                 uint32_T* peripheralDataSizeResponse, uint8_T* status);
void setI2CFrequency(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                     uint32_T* peripheralDataSizeResponse, uint8_T* status);
