// Reading requests from and writing responses to the transport, and the packing routines.
#include "IO_packet.h"

#include <cstdio>
#include <cstring>

#include "IO_transport.h"
#include "sharedServer.h"

namespace {

// The whole response is assembled here before it is sent.
uint8_T transmitBuffer[MAX_PACKET_SIZE];

// Dropping the rest of the transport message puts the reader back on a message boundary, so the
// next request starts cleanly.
void refuseRequest(const char* why, uint32_T payloadSize) {
    const uint32_T dropped = rtIOStreamDiscardPending();
    fprintf(stderr, "readFromZEMRAK : request refused (%s, payloadSize %u); dropped %u bytes\n", why,
            payloadSize, dropped);
}

}  // namespace

void openConnection(void) { rtIOStreamOpen(0, nullptr); }

void nonblockingRead(uint8_T* dst, uint32_T sizeToRead, uint32_T* sizeRead) {
    // The data lands after the *sizeRead bytes the caller already holds. rtIOStreamRecv then
    // overwrites *sizeRead with this call's count only.
    rtIOStreamRecv(0, dst + *sizeRead, sizeToRead, sizeRead);
}

void blockingRead(uint8_T* dst, uint32_T sizeToRead, uint32_T* sizeRead) {
    *sizeRead = 0;
    // A call that delivers 0 bytes, such as after a receive error, just repeats the loop. This
    // function returns only once the full count has arrived.
    while (*sizeRead < sizeToRead) {
        uint32_T got = 0;
        rtIOStreamRecv(0, dst + *sizeRead, sizeToRead - *sizeRead, &got);
        *sizeRead += got;
    }
}

uint8_T readFromZEMRAK(void) {
    uint8_T header = 0;
    uint32_T sizeRead = 0;
    nonblockingRead(&header, 1, &sizeRead);
    // A byte that is not a request header is consumed and dropped; the server loop simply tries
    // again.
    if (sizeRead == 0 || header != RxPacketHeader) {
        return 0;
    }

    uint8_T field[4];
    blockingRead(field, 4, &sizeRead);
    // payloadSize counts everything after this field. A raw read with 3 data bytes has 11: that
    // leaves 7 after the fixed fields and 3 after the expected-size field.
    const uint32_T payloadSize = packBytesInto32BitInteger(field);
    if (payloadSize < REQUEST_FIXED_FIELDS_SIZE) {
        refuseRequest("shorter than its fixed fields", payloadSize);
        return 0;
    }
    uint32_T remainder = payloadSize - REQUEST_FIXED_FIELDS_SIZE;

    blockingRead(field, 4, &sizeRead);
    const uint8_T uniqueId = field[0];
    const uint16_T requestId = packBytesInto16BitInteger(field + 1);
    const uint8_T isRawRead = field[3];

    uint32_T expectedSize = 0;
    // Any nonzero isRawRead means a 4-byte expected-size field follows the fixed fields.
    if (isRawRead != 0) {
        if (remainder < REQUEST_EXPECTED_SIZE_FIELD) {
            refuseRequest("expected-size field missing", payloadSize);
            return 0;
        }
        blockingRead(field, 4, &sizeRead);
        expectedSize = packBytesInto32BitInteger(field);
        remainder -= REQUEST_EXPECTED_SIZE_FIELD;
    }
    // The receive buffer at ptrRxPayLoad must hold PAYLOAD_BUFFER_SIZE bytes; larger data is
    // refused before any of it is read.
    if (remainder > PAYLOAD_BUFFER_SIZE) {
        refuseRequest("data larger than the receive buffer", payloadSize);
        return 0;
    }

    // RcvdPacket is written only after every check has passed, so a refused request leaves the
    // previous record untouched.
    RcvdPacket.payloadSize = payloadSize;
    RcvdPacket.uniqueId = uniqueId;
    RcvdPacket.requestId = requestId;
    RcvdPacket.isRawRead = isRawRead;
    RcvdPacket.peripheralDataSizeResponse = expectedSize;
    RcvdPacket.dataPayloadSize = remainder;
    blockingRead(RcvdPacket.ptrRxPayLoad, remainder, &sizeRead);
    return 1;
}

void writeToZEMRAK(simIOpacket* packet) {
    if (packet->dataPayloadSize > PAYLOAD_BUFFER_SIZE) {
        fprintf(stderr, "writeToZEMRAK : response of %u bytes cut to %u\n", packet->dataPayloadSize,
                PAYLOAD_BUFFER_SIZE);
        packet->dataPayloadSize = PAYLOAD_BUFFER_SIZE;
    }
    // The 5 covers uniqueId, the 2 bytes of requestId, isRawRead and status, which is the 10-byte
    // header minus its marker and size field. For example, 3 data bytes give a payloadSize of 8.
    packet->payloadSize = packet->dataPayloadSize + 5;
    writeToZEMRAKImmediate(packet);
}

void writeToZEMRAKImmediate(simIOpacket* packet) {
    // A record never holds more data than one packet can carry; the check keeps a corrupt
    // record from overrunning the transmit buffer.
    uint32_T dataSize = packet->dataPayloadSize;
    if (dataSize > PAYLOAD_BUFFER_SIZE) {
        dataSize = PAYLOAD_BUFFER_SIZE;
    }
    transmitBuffer[0] = TxPacketHeader;
    unpack32BitstoByte(packet->payloadSize, transmitBuffer + 1);
    transmitBuffer[5] = packet->uniqueId;
    byteUnpack16Bits(transmitBuffer + 6, &packet->requestId);
    transmitBuffer[8] = packet->isRawRead;
    transmitBuffer[9] = packet->status;
    // With a null payload pointer only the 10 header bytes are copied.
    if (dataSize > 0 && packet->ptrTxPayLoad != nullptr) {
        memcpy(transmitBuffer + RESPONSE_HEADER_SIZE, packet->ptrTxPayLoad, dataSize);
    }
    uint32_T sent = 0;
    rtIOStreamSend(0, transmitBuffer, RESPONSE_HEADER_SIZE + dataSize, &sent);
}

uint16_T packBytesInto16BitInteger(const uint8_T* data) {
    // data[0] is the low byte: bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_T>(data[0] | (data[1] << 8));
}

uint32_T packBytesInto32BitInteger(const uint8_T* data) {
    return static_cast<uint32_T>(data[0]) | (static_cast<uint32_T>(data[1]) << 8) |
           (static_cast<uint32_T>(data[2]) << 16) | (static_cast<uint32_T>(data[3]) << 24);
}

real32_T hexto32BitFloat(const uint8_T* data) {
    const uint32_T bits = packBytesInto32BitInteger(data);
    real32_T value;
    // memcpy moves the bit pattern unchanged into the float without breaking aliasing rules.
    memcpy(&value, &bits, sizeof value);
    return value;
}

void byteUnpack16Bits(uint8_T* dst, const uint16_T* src) {
    dst[0] = static_cast<uint8_T>(*src & 0xFF);
    dst[1] = static_cast<uint8_T>(*src >> 8);
}

void unpack32BitstoByte(uint32_T value, uint8_T* data) {
    data[0] = static_cast<uint8_T>(value);
    data[1] = static_cast<uint8_T>(value >> 8);
    data[2] = static_cast<uint8_T>(value >> 16);
    data[3] = static_cast<uint8_T>(value >> 24);
}
