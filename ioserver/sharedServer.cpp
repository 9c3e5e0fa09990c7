// The single server instance's shared state and the core requests.
#include "sharedServer.h"

#include <cstdlib>
#include <cstring>

#include "IO_requestIds.h"
#include "IO_utilities.h"

ARGS_t* args = nullptr;
simIOpacket RcvdPacket;
simIOpacket ErrorPacket;
uint8_T PayloadBufferRxBackground[PAYLOAD_BUFFER_SIZE];
uint8_T PayloadBufferTxBackground[PAYLOAD_BUFFER_SIZE];

namespace {

uint32_T currentRequestDataSize = 0;

// This board ships no add-on libraries and no custom data.
const char kLibraryList[] = "";
const char kCustomData[] = "";
const char kBoardName[] = "Raspberry Pi";
const char kBoardVersion[] = "24.2.0";

// On a 32-bit board the probe is bounded by the address space; elsewhere by the field's width.
constexpr uint32_T kHeapProbeLimit = 0xFFFFFFFFu;

void appendBytes(uint8_T* tx, uint32_T* size, const void* data, uint32_T length) {
    memcpy(tx + *size, data, length);
    *size += length;
}

}  // namespace

uint32_T requestDataSize(void) { return currentRequestDataSize; }
void setRequestDataSize(uint32_T size) { currentRequestDataSize = size; }
bool requestHasData(uint32_T needed) { return currentRequestDataSize >= needed; }

void initErrorPacker(void) {
    ErrorPacket = simIOpacket{};
    ErrorPacket.requestId = MALLOCFAILEDSTREAMINGCONFIG;
    ErrorPacket.payloadSize = 5;
}

void connectSimIOResponse(uint8_T*, uint8_T*, uint32_T*, uint8_T* status) { *status = 0; }

void getCoreVersion(uint8_T*, uint8_T* tx, uint32_T* size, uint8_T* status) {
    const uint8_T version[3] = {IOSERVER_VERSION_MAJOR, IOSERVER_VERSION_MINOR,
                                IOSERVER_VERSION_PATCH};
    appendBytes(tx, size, version, sizeof version);
    *status = 0;
}

void getBoardVersion(uint8_T*, uint8_T* tx, uint32_T* size, uint8_T* status) {
    appendBytes(tx, size, kBoardVersion, sizeof kBoardVersion - 1);
    *status = 0;
}

void getBoardName(uint8_T*, uint8_T* tx, uint32_T* size, uint8_T* status) {
    appendBytes(tx, size, kBoardName, sizeof kBoardName - 1);
    *status = 0;
}

void getLibList(uint8_T*, uint8_T*, uint32_T* size, uint8_T* status) {
    // Answers at once from a heap copy of the list and then detaches the transmit pointer, which
    // tells the server loop that the response has already gone.
    const uint32_T length = sizeof kLibraryList - 1;
    uint8_T* copy = static_cast<uint8_T*>(malloc(length + 1));
    simIOpacket response = RcvdPacket;
    if (copy == nullptr) {
        response.status = 1;
        response.dataPayloadSize = 0;
        response.ptrTxPayLoad = nullptr;
    } else {
        memcpy(copy, kLibraryList, length);
        response.status = 0;
        response.dataPayloadSize = length;
        response.ptrTxPayLoad = copy;
    }
    writeToZEMRAK(&response);
    free(copy);
    *status = response.status;
    *size = 0;
    RcvdPacket.ptrTxPayLoad = nullptr;
}

void getCustomData(uint8_T*, uint8_T* tx, uint32_T* size, uint8_T* status) {
    appendBytes(tx, size, kCustomData, sizeof kCustomData - 1);
    *status = 0;
}

void getHeapsize(uint8_T*, uint8_T* tx, uint32_T* size, uint8_T* status) {
    unpack32BitstoByte(largestHeapBlock(kHeapProbeLimit), tx + *size);
    *size += 4;
    *status = 0;
}

void getBufferCreationOverhead(uint8_T*, uint8_T* tx, uint32_T* size, uint8_T* status) {
    const int overhead = heapBlockOverhead();
    if (overhead < 0) {
        *status = 1;
        return;
    }
    tx[*size] = static_cast<uint8_T>((overhead + 6) * 2);
    *size += 1;
    *status = 0;
}

void getMaximumPacketSize(uint8_T*, uint8_T* tx, uint32_T* size, uint8_T* status) {
    unpack32BitstoByte(MAX_PACKET_SIZE, tx + *size);
    *size += 4;
    *status = 0;
}
