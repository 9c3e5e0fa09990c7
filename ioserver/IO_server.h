// The server loop: read one request, dispatch it by id, send one response, strictly in order.
#pragma once

#include "IO_packet.h"
#include "IO_types.h"

// Binds the transport and prepares the server's state. Ends the process when the socket cannot
// be created or bound.
void ioServerInit(void);

// One pass of the loop. With backgroundThread 0 it only points the packet at the two buffers.
void server(uint8_T* payloadBufferRx, uint8_T* payloadBufferTx, uint8_T backgroundThread);

// 1 when a request was read into RcvdPacket.
uint8_T readRequest(void);

// Serves the request and returns 0, or returns 1 when no handler serves its id. The status byte is
// cleared first, so unserved and custom answers carry 0 rather than the previous request's status.
uint8_T processRequest(simIOpacket* packet);

// Scheduler hooks of streaming mode; this board has no periodic tick, so they do nothing.
void configureScheduler(real32_T rate);
void enableSchedulerInterrupt(void);
void disableSchedulerInterrupt(void);
void enableGlobalInterrupt(void);
void disableGlobalInterrupt(void);
void stopScheduler(void);
void rt_OneStep(void);
