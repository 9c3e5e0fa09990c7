// State shared by the single server instance: program arguments, the packet records, the payload
// buffers, the handler signature, and the core requests every board answers.
#pragma once

#include "IO_packet.h"
#include "IO_types.h"

struct ARGS_t {
    int sock;  // the nanomsg PAIR socket
    int port;  // TCP port on 127.0.0.1
};
extern ARGS_t* args;

// The request being served, and the record used for allocation-failure reports.
extern simIOpacket RcvdPacket;
extern simIOpacket ErrorPacket;

// Request data lands in the first buffer, handlers write response data into the second.
extern uint8_T PayloadBufferRxBackground[PAYLOAD_BUFFER_SIZE];
extern uint8_T PayloadBufferTxBackground[PAYLOAD_BUFFER_SIZE];

// Every standard-peripheral and core handler has this shape: it reads its arguments from the
// request data, appends its result at payloadBufferTx + *peripheralDataSizeResponse, adds the
// number of bytes it wrote to *peripheralDataSizeResponse and stores its result code in *status.
// Handlers must read no more than requestDataSize() bytes of request data and must not let the
// response grow beyond PAYLOAD_BUFFER_SIZE.
typedef void (*peripheralHandler)(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                                  uint32_T* peripheralDataSizeResponse, uint8_T* status);

// Number of request data bytes of the request being served (set by processRequest).
uint32_T requestDataSize(void);
void setRequestDataSize(uint32_T size);
// True when the request being served carries at least `needed` bytes of data. Handlers refuse
// shorter requests instead of reading bytes the client never sent.
bool requestHasData(uint32_T needed);

// Prepares ErrorPacket for allocation-failure reports.
void initErrorPacker(void);

// Core requests.
void connectSimIOResponse(uint8_T*, uint8_T*, uint32_T*, uint8_T* status);
void getCoreVersion(uint8_T*, uint8_T*, uint32_T*, uint8_T* status);
void getBoardVersion(uint8_T*, uint8_T*, uint32_T*, uint8_T* status);
void getBoardName(uint8_T*, uint8_T*, uint32_T*, uint8_T* status);
void getLibList(uint8_T*, uint8_T*, uint32_T*, uint8_T* status);
void getCustomData(uint8_T*, uint8_T*, uint32_T*, uint8_T* status);
void getHeapsize(uint8_T*, uint8_T*, uint32_T*, uint8_T* status);
void getBufferCreationOverhead(uint8_T*, uint8_T*, uint32_T*, uint8_T* status);
void getMaximumPacketSize(uint8_T*, uint8_T*, uint32_T*, uint8_T* status);

// The server's version as reported by the core requests.
constexpr uint8_T IOSERVER_VERSION_MAJOR = 24;
constexpr uint8_T IOSERVER_VERSION_MINOR = 2;
constexpr uint8_T IOSERVER_VERSION_PATCH = 0;
