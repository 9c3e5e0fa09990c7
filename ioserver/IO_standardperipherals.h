// Dispatch of the standard-peripheral requests (ids 0-254).
#pragma once

#include "IO_types.h"
#include "sharedServer.h"

// One row per request id; a null handler means the id is not served on this board.
struct standardPeripheralEntry {
    uint16_T requestId;
    peripheralHandler handler;
};

// Initialisation hook, called once by ioServerInit.
void standardPeripheralsInit(void);

// Serves cmdID and returns 0, or returns 1 when no handler serves it.
uint8_T standardPeripherals(uint16_T cmdID, uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                            uint32_T* peripheralDataSizeResponse, uint8_T* status);

// The row of a standard-peripheral id, or null for ids 63-254.
const standardPeripheralEntry* findStandardPeripheral(uint16_T cmdID);
