// Request handlers of the PWM outputs (ids 27-36 and 46). Data layouts: pin uint32 first, then
// the request's own fields; status 0, or 1 when the pin is not open or the daemon refused.
#pragma once

#include "IO_types.h"

// This needs 12 bytes: the pin, then two 32-bit floats at offsets 4 and 8, passed to the driver's
// open in that order.
void configurePWMPin(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                     uint32_T* peripheralDataSizeResponse, uint8_T* status);
void startPWM(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
              uint32_T* peripheralDataSizeResponse, uint8_T* status);
// This needs 8 bytes: the pin, then a 32-bit float at offset 4. setFrequency reads the same
// layout.
void setDutyCycle(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                  uint32_T* peripheralDataSizeResponse, uint8_T* status);
void setFrequency(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                  uint32_T* peripheralDataSizeResponse, uint8_T* status);
void disablePWMNotification(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                            uint32_T* peripheralDataSizeResponse, uint8_T* status);
// This needs 5 bytes; byte 4 selects the edge.
void enablePWMNotification(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                           uint32_T* peripheralDataSizeResponse, uint8_T* status);
void setPWMOutputToIdle(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                        uint32_T* peripheralDataSizeResponse, uint8_T* status);
// When the pin is open, exactly one byte, the output state, is appended to the answer.
void getPWMOutputState(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                       uint32_T* peripheralDataSizeResponse, uint8_T* status);
void stopPWM(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
             uint32_T* peripheralDataSizeResponse, uint8_T* status);
void unconfigurePWMPin(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                       uint32_T* peripheralDataSizeResponse, uint8_T* status);
// Ignores its request data and answers 0 even when no pin was open.
void resetPWMPins(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                  uint32_T* peripheralDataSizeResponse, uint8_T* status);
