// Request handlers of the GPIO pins (ids 0-3 and 44). Data layouts: pin uint32 first, then the
// request's own fields; status 0, or 1 when the pin is not open or the driver refuses.
#pragma once

#include "IO_types.h"

void configureDigitalPin(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                         uint32_T* peripheralDataSizeResponse, uint8_T* status);
void writeDigitalPin(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                     uint32_T* peripheralDataSizeResponse, uint8_T* status);
// Always answers one byte: the level, or 0 with status 1.
void readDigitalPin(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                    uint32_T* peripheralDataSizeResponse, uint8_T* status);
void unconfigureDigitalPin(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                           uint32_T* peripheralDataSizeResponse, uint8_T* status);
void resetDigitalPins(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                      uint32_T* peripheralDataSizeResponse, uint8_T* status);
