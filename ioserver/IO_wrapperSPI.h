// Request handlers of the SPI buses (ids 37-43 and 62). Status codes are ZK_SPI_Status_Type cut to
// 8 bits; the handlers that touch a bus start from ZK_SPI_BUS_ERROR, which is also the answer for
// a bus that is not open, a bus number of 2 or more, or a request too short or too long to serve.
#pragma once

#include "IO_types.h"

// 1 only while a WRITEREADSPIMULTIBYTE request is being served.
extern uint8_T multiByteSPI;

void enableSPI(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
               uint32_T* peripheralDataSizeResponse, uint8_T* status);
void disableSPI(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                uint32_T* peripheralDataSizeResponse, uint8_T* status);
void openSPI(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
             uint32_T* peripheralDataSizeResponse, uint8_T* status);
void setFormatSPI(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                  uint32_T* peripheralDataSizeResponse, uint8_T* status);
void setBusSpeedSPI(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                    uint32_T* peripheralDataSizeResponse, uint8_T* status);
void writeReadSPI(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                  uint32_T* peripheralDataSizeResponse, uint8_T* status);
// As writeReadSPI, with the last data byte giving the chunk length.
void multiByteWriteReadSPI(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                           uint32_T* peripheralDataSizeResponse, uint8_T* status);
void closeSPI(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
              uint32_T* peripheralDataSizeResponse, uint8_T* status);
