// SPI request handlers: decode, look the bus up in SPIMap, call the platform's SPI master.
#include "IO_wrapperSPI.h"

#include <cstring>

#include "IO_packet.h"
#include "PeripheralToHandle.h"
#include "sharedServer.h"
#include "zk/raspiperipheral.h"

uint8_T multiByteSPI = 0;

namespace {

constexpr uint8_T kNotServed = ZK_SPI_BUS_ERROR;

// Offsets of the transfer requests: bus, slave select, its polarity, length, bytes to send.
constexpr uint32_T kSlaveSelectOffset = 1;
constexpr uint32_T kActiveLowOffset = 2;
constexpr uint32_T kLengthOffset = 3;
constexpr uint32_T kDataOffset = 7;

uint8_T setFormatOf(ZK_Handle_Type handle, const uint8_T* precisionModeOrder) {
    return static_cast<uint8_T>(ZK_SPI_SetFormat(
        handle, precisionModeOrder[0], static_cast<ZK_SPI_Mode_type>(precisionModeOrder[1]),
        static_cast<ZK_SPI_FirstBitTransfer_Type>(precisionModeOrder[2])));
}

// Sends `length` bytes in chunks of `chunk` (the last byte of the request is the chunk length and
// is not sent). Stops at the first failing chunk, so a later success cannot hide lost bytes.
uint8_T transferInChunks(ZK_Handle_Type handle, const uint8_T* out, uint8_T* in, uint32_T length,
                         uint32_T chunk) {
    const uint32_T chunks = (length - 1) / chunk;
    uint8_T status = ZK_SPI_SUCCESS;
    for (uint32_T c = 0; c < chunks && status == ZK_SPI_SUCCESS; ++c) {
        status = static_cast<uint8_T>(
            ZK_SPI_MasterWriteRead_8bits(handle, out + c * chunk, in + c * chunk, chunk));
    }
    in[chunks * chunk] = 0;
    return status;
}

}  // namespace

// The buses are switched on in the boot configuration, so there is nothing to do here.
void enableSPI(uint8_T*, uint8_T*, uint32_T*, uint8_T* status) {
    *status = ZK_SPI_SUCCESS;
}
void disableSPI(uint8_T*, uint8_T*, uint32_T*, uint8_T* status) {
    *status = ZK_SPI_SUCCESS;
}

void openSPI(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(14) || !isModuleInMap(rx[0], &SPIMap)) {
        return;
    }
    const uint32_T bus = rx[0];
    const ZK_Handle_Type handle = ZK_SPI_Open(bus, rx[1], rx[2], rx[3], rx[4], rx[5], rx[6]);
    if (handle == nullptr) {
        return;
    }
    // The handle held before is closed: nothing could reach it once overwritten.
    const ZK_Handle_Type previous = getHandle(bus, &SPIMap);
    if (previous != nullptr && previous != handle) {
        ZK_SPI_Close(previous, rx[1], rx[2], rx[3], rx[4]);
    }
    setHandle(bus, handle, &SPIMap);
    *status = setFormatOf(handle, rx + 7);
    if (*status == ZK_SPI_SUCCESS) {
        *status =
            static_cast<uint8_T>(ZK_SPI_SetBusSpeed(handle, packBytesInto32BitInteger(rx + 10)));
    }
}

void setFormatSPI(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(4)) {
        return;
    }
    const ZK_Handle_Type handle = getHandle(rx[0], &SPIMap);
    if (handle != nullptr) {
        *status = setFormatOf(handle, rx + 1);
    }
}

void setBusSpeedSPI(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(5)) {
        return;
    }
    const ZK_Handle_Type handle = getHandle(rx[0], &SPIMap);
    if (handle != nullptr) {
        *status =
            static_cast<uint8_T>(ZK_SPI_SetBusSpeed(handle, packBytesInto32BitInteger(rx + 1)));
    }
}

void writeReadSPI(uint8_T* rx, uint8_T* tx, uint32_T* size, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(kDataOffset)) {
        return;
    }
    const uint32_T length = packBytesInto32BitInteger(rx + kLengthOffset);
    if (requestDataSize() - kDataOffset < length || length > PAYLOAD_BUFFER_SIZE - *size) {
        return;
    }
    // Chunked transfers take their chunk length from the last byte, so they need one.
    if (multiByteSPI && length == 0) {
        return;
    }
    const ZK_Handle_Type handle = getHandle(rx[0], &SPIMap);
    if (handle == nullptr) {
        return;
    }
    const uint8_T* out = rx + kDataOffset;
    const uint32_T chunk = multiByteSPI ? out[length - 1] : 0;

    // A chip select that cannot be taken would send the bytes to whichever device held the bus.
    *status = static_cast<uint8_T>(
        ZK_SPI_SetSlaveSelect(handle, rx[kSlaveSelectOffset], rx[kActiveLowOffset]));
    if (*status != ZK_SPI_SUCCESS) {
        return;
    }
    uint8_T* in = tx + *size;
    memset(in, 0, length);
    if (chunk == 0) {
        *status = static_cast<uint8_T>(ZK_SPI_MasterWriteRead_8bits(handle, out, in, length));
    } else {
        *status = transferInChunks(handle, out, in, length, chunk);
    }
    if (*status == ZK_SPI_SUCCESS) {
        *size += length;
    }
}

void multiByteWriteReadSPI(uint8_T* rx, uint8_T* tx, uint32_T* size, uint8_T* status) {
    multiByteSPI = 1;
    writeReadSPI(rx, tx, size, status);
    multiByteSPI = 0;
}

void closeSPI(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(5)) {
        return;
    }
    const ZK_Handle_Type handle = getHandle(rx[0], &SPIMap);
    if (handle != nullptr) {
        ZK_SPI_Close(handle, rx[1], rx[2], rx[3], rx[4]);
        setHandle(rx[0], nullptr, &SPIMap);
        *status = ZK_SPI_SUCCESS;
    }
}
