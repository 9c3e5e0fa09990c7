// The byte-stream transport under the packet layer: one nanomsg PAIR socket bound on loopback.
// A received message is delivered to the reader in as many pieces as it asks for.
#pragma once

#include "IO_types.h"

// Creates the PAIR socket and binds it to tcp://127.0.0.1:<port>. On failure the process ends:
// status 255 when the socket cannot be created, 254 when it cannot be bound.
int bindSocket(int port);

int rtIOStreamOpen(int a, void* b);
// Sends size bytes as one message (nothing for size 0). Blocks until the peer takes it.
int rtIOStreamSend(int streamID, const void* src, uint32_T size, uint32_T* sizeSent);
// Delivers at most size bytes of the current message, waiting for the next one when none is
// pending. On a receive error *sizeRecvd is 0 and the receive state stays empty and consistent.
int rtIOStreamRecv(int streamID, void* dst, uint32_T size, uint32_T* sizeRecvd);

// Drops what is left of the current message, so reading resumes at the next message boundary.
// Returns the number of bytes dropped.
uint32_T rtIOStreamDiscardPending(void);
