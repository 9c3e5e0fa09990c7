// IO packets: the request and response layouts on the wire, the packet record the server passes
// around, the reader and writer over the byte-stream transport, and the little-endian packers.
#pragma once

#include "IO_types.h"

// Request packets start with 0xAA, responses (and unsolicited packets) with 0x55.
constexpr uint8_T RxPacketHeader = 0xAA;
constexpr uint8_T TxPacketHeader = 0x55;

// A response packet is at most 8 MiB; its fixed part is header, payloadSize, uniqueId,
// requestId, isRawRead and status.
constexpr uint32_T MAX_PACKET_SIZE = 8388608;
constexpr uint32_T RESPONSE_HEADER_SIZE = 10;
constexpr uint32_T PAYLOAD_BUFFER_SIZE = MAX_PACKET_SIZE - RESPONSE_HEADER_SIZE;  // 8388598

// Bytes of a request's payloadSize taken by uniqueId, requestId and isRawRead, and by the
// optional expected-size field.
constexpr uint32_T REQUEST_FIXED_FIELDS_SIZE = 4;
constexpr uint32_T REQUEST_EXPECTED_SIZE_FIELD = 4;

// isRawRead bits: bit 0 asks the server to enforce the expected size; bit 1 marks an id no
// handler serves.
constexpr uint8_T ISRAWREAD_ENFORCE_SIZE = 0x01;
constexpr uint8_T ISRAWREAD_NOT_SERVED = 0x02;

// The packet record. The buffers the two pointers address are not owned by the record.
struct simIOpacket {
    uint8_T uniqueId;
    uint8_T isRawRead;
    uint8_T status;
    uint16_T requestId;
    uint32_T peripheralDataSizeResponse;
    uint32_T payloadSize;
    uint32_T dataPayloadSize;
    uint8_T* ptrTxPayLoad;
    uint8_T* ptrRxPayLoad;
};

// Opens the transport once at start-up.
void openConnection(void);

// One receive call of at most sizeToRead bytes into dst + *sizeRead; *sizeRead gets the count.
void nonblockingRead(uint8_T* dst, uint32_T sizeToRead, uint32_T* sizeRead);
// Receives until exactly sizeToRead bytes are in dst; *sizeRead ends equal to sizeToRead.
void blockingRead(uint8_T* dst, uint32_T sizeToRead, uint32_T* sizeRead);

// Reads one request into RcvdPacket and the buffer at RcvdPacket.ptrRxPayLoad. Returns 1 when a
// request was read; 0 when the next stream byte is not a request header (the byte is dropped) or
// when the request's length fields are impossible (the rest of that transport message is dropped
// and a refusal is printed on standard error), so the next request is read cleanly.
uint8_T readFromZEMRAK(void);

// Sets payloadSize from dataPayloadSize and sends the packet.
void writeToZEMRAK(simIOpacket* packet);
// Serialises the packet as a response, payloadSize taken as it stands, and sends it as one message.
void writeToZEMRAKImmediate(simIOpacket* packet);

// Little-endian packing, independent of the host's byte order.
uint16_T packBytesInto16BitInteger(const uint8_T* data);
uint32_T packBytesInto32BitInteger(const uint8_T* data);
real32_T hexto32BitFloat(const uint8_T* data);
void byteUnpack16Bits(uint8_T* dst, const uint16_T* src);
void unpack32BitstoByte(uint32_T value, uint8_T* data);
