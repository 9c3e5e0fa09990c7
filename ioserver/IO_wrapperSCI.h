// Request handlers of the serial ports (ids 48-56). Status codes are ZK_SCI_Status_Type cut to 8
// bits; every handler starts from ZK_SCI_BUS_ERROR, which is also the answer for a module that is
// not open, a module or map index of 10 or more, or a request too short or too long to serve.
#pragma once

#include "IO_types.h"

void openSCIBus(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                uint32_T* peripheralDataSizeResponse, uint8_T* status);
void configureSCIHardwareFlowControl(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                                     uint32_T* peripheralDataSizeResponse, uint8_T* status);
void setSCIBaudrate(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                    uint32_T* peripheralDataSizeResponse, uint8_T* status);
void setSCIFrameFormat(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                       uint32_T* peripheralDataSizeResponse, uint8_T* status);
// Answers the count asked for whatever the receive got (zeros where nothing came).
void sciReceive(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                uint32_T* peripheralDataSizeResponse, uint8_T* status);
void sciTrasmit(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                uint32_T* peripheralDataSizeResponse, uint8_T* status);
// The line status is both the status and the one data byte.
void getSCIStatus(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                  uint32_T* peripheralDataSizeResponse, uint8_T* status);
void sciSendBreak(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                  uint32_T* peripheralDataSizeResponse, uint8_T* status);
void sciClose(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
              uint32_T* peripheralDataSizeResponse, uint8_T* status);
