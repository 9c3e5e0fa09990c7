// The custom-function table. Rows are added as the board's functions are brought up.
#include "customFunction.h"

#include <cstdio>

#include "sharedServer.h"

namespace {

// Placeholder row so the table is never empty; id 0 never reaches this dispatcher.
const customFunctionEntry kCustomFunctionTable[] = {
    {0x0000, nullptr},
};

const customFunctionEntry* findCustomFunction(uint16_T requestID) {
    for (const customFunctionEntry& entry : kCustomFunctionTable) {
        if (entry.requestId == requestID && entry.handler != nullptr) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

void customFunctionHookInit(void) {}

uint8_T customFunctionHook(uint16_T requestID, uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                           uint32_T* peripheralDataSizeResponse) {
    // The receive buffer is far larger than 95 bytes, so the 95th byte is always readable even
    // when the request carried less data.
    printf("request ID: %d, %d, %d", requestID, payloadBufferRx[0], payloadBufferRx[94]);
    const customFunctionEntry* entry = findCustomFunction(requestID);
    if (entry == nullptr) {
        printf("\n Didn't find a matching case");
        return 0;
    }
    entry->handler(payloadBufferRx, payloadBufferTx, peripheralDataSizeResponse);
    return 1;
}
