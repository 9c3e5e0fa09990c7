// Dispatcher of the board-specific functions: every request id outside the core and
// standard-peripheral ranges comes here.
#pragma once

#include "IO_types.h"

// Custom handlers take no status pointer: they report their result inside the response data.
typedef void (*customFunctionHandler)(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                                      uint32_T* peripheralDataSizeResponse);

struct customFunctionEntry {
    uint16_T requestId;
    customFunctionHandler handler;
};

void customFunctionHookInit(void);

// Serves requestID through its row of the custom table; an id without a row produces no data.
// Returns 1 when a handler ran.
uint8_T customFunctionHook(uint16_T requestID, uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                           uint32_T* peripheralDataSizeResponse);
