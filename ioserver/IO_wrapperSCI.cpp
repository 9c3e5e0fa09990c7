// Serial-port request handlers: decode, look the module up in sciMap, call the platform's ports.
#include "IO_wrapperSCI.h"

#include <cstring>

#include "IO_packet.h"
#include "PeripheralToHandle.h"
#include "sharedServer.h"
#include "zk/raspiperipheral.h"

namespace {

constexpr uint8_T kNotServed = ZK_SCI_BUS_ERROR;

// Offsets of the open request.
constexpr uint32_T kIsStringOffset = 0;
// Bytes 1-4 and 5-8 hold the two pin numbers as uint32 values, so the one-byte map index sits at 9
// and the designation starts at 10.
constexpr uint32_T kRxPinOffset = 1;
constexpr uint32_T kTxPinOffset = 5;
constexpr uint32_T kMapIndexOffset = 9;
constexpr uint32_T kDesignationOffset = 10;

// The port of the request's module (uint32 at offset 0), or null.
ZK_Handle_Type openPortOfRequest(const uint8_T* rx, uint32_T needed) {
    if (!requestHasData(needed)) {
        return nullptr;
    }
    return getHandle(packBytesInto32BitInteger(rx), &sciMap);
}

// The device name of an open request as a terminated string: it runs to the first zero byte or
// to the end of the request. False when it is empty or longer than a device name may be.
bool deviceNameOfRequest(const uint8_T* rx, char (&name)[ZK_SCI_MAX_DEVICE_NAME + 1]) {
    // This cannot wrap, because openSCIBus only calls it after checking that at least 11 bytes
    // arrived.
    const uint32_T available = requestDataSize() - kDesignationOffset;
    const uint8_T* start = rx + kDesignationOffset;
    // The search is bounded by the request's size, so a name without a terminating zero byte stops
    // at the request's end instead of reading past it.
    const void* zero = memchr(start, 0, available);
    // For example, designation bytes 'a', 'b', 0, 'c' give length 2 and the name "ab".
    const uint32_T length =
        zero ? static_cast<uint32_T>(static_cast<const uint8_T*>(zero) - start) : available;
    // A zero byte right at offset 10 gives length 0 and a refusal. The name buffer has room for
    // ZK_SCI_MAX_DEVICE_NAME characters plus the terminator written below.
    if (length == 0 || length > ZK_SCI_MAX_DEVICE_NAME) {
        return false;
    }
    memcpy(name, start, length);
    name[length] = '\0';
    return true;
}

}  // namespace

void openSCIBus(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    // At least one designation byte must follow the map index, which makes 11 bytes.
    if (!requestHasData(kDesignationOffset + 1)) {
        return;
    }
    const uint8_T mapIndex = rx[kMapIndexOffset];
    // The map index is a single byte here, while the other handlers read the module as a uint32 at
    // offset 0. Both address the same slots.
    if (!isModuleInMap(mapIndex, &sciMap)) {
        return;
    }
    const uint8_T isString = rx[kIsStringOffset];
    char name[ZK_SCI_MAX_DEVICE_NAME + 1];
    const void* designation = rx + kDesignationOffset;
    // With a zero flag, the bytes from offset 10 go to ZK_SCI_Open unchanged. Only a non-zero flag
    // has them copied into a terminated name first.
    if (isString != 0) {
        if (!deviceNameOfRequest(rx, name)) {
            return;
        }
        designation = name;
    }
    const ZK_Handle_Type handle =
        ZK_SCI_Open(designation, isString, packBytesInto32BitInteger(rx + kRxPinOffset),
                    packBytesInto32BitInteger(rx + kTxPinOffset));
    if (handle == nullptr) {
        return;
    }
    // The port held at this index before is closed: nothing could reach it once overwritten.
    const ZK_Handle_Type previous = getHandle(mapIndex, &sciMap);
    if (previous != nullptr && previous != handle) {
        ZK_SCI_Close(previous);
    }
    setHandle(mapIndex, handle, &sciMap);
    *status = ZK_SCI_SUCCESS;
}

void configureSCIHardwareFlowControl(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    // This needs 13 bytes: the module, the flow-control type byte at 4, then two uint32 values at
    // 5 and 9.
    const ZK_Handle_Type handle = openPortOfRequest(rx, 13);
    if (handle != nullptr) {
        *status = static_cast<uint8_T>(ZK_SCI_ConfigureHardwareFlowControl(
            handle, static_cast<ZK_SCI_HardwareFlowControl_Type>(rx[4]),
            packBytesInto32BitInteger(rx + 5), packBytesInto32BitInteger(rx + 9)));
    }
}

void setSCIBaudrate(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    const ZK_Handle_Type handle = openPortOfRequest(rx, 8);
    if (handle != nullptr) {
        *status =
            static_cast<uint8_T>(ZK_SCI_SetBaudrate(handle, packBytesInto32BitInteger(rx + 4)));
    }
}

void setSCIFrameFormat(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    // This needs 7 bytes: the module, then byte 4 passed as is, byte 5 as the parity and byte 6 as
    // the stop bits.
    const ZK_Handle_Type handle = openPortOfRequest(rx, 7);
    if (handle != nullptr) {
        *status = static_cast<uint8_T>(
            ZK_SCI_SetFrameFormat(handle, rx[4], static_cast<ZK_SCI_Parity_Type>(rx[5]),
                                  static_cast<ZK_SCI_StopBits_Type>(rx[6])));
    }
}

void sciReceive(uint8_T* rx, uint8_T* tx, uint32_T* size, uint8_T* status) {
    *status = kNotServed;
    const ZK_Handle_Type handle = openPortOfRequest(rx, 8);
    // The length is only read once a handle was found, which implies the 8 bytes it needs were
    // present.
    const uint32_T length = handle ? packBytesInto32BitInteger(rx + 4) : 0;
    // Comparing against the room left, rather than *size + length, keeps a huge length from
    // wrapping the sum.
    if (handle == nullptr || length > PAYLOAD_BUFFER_SIZE - *size) {
        return;
    }
    *status = static_cast<uint8_T>(ZK_SCI_Receive(handle, tx + *size, length));
    *size += length;
}

void sciTrasmit(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    const ZK_Handle_Type handle = openPortOfRequest(rx, 8);
    const uint32_T length = handle ? packBytesInto32BitInteger(rx + 4) : 0;
    // The subtraction runs only after a handle was found, so at least 8 bytes arrived and it
    // cannot wrap. The bytes to send start at offset 8.
    if (handle == nullptr || requestDataSize() - 8 < length) {
        return;
    }
    *status = static_cast<uint8_T>(ZK_SCI_Transmit(handle, rx + 8, length));
}

void getSCIStatus(uint8_T* rx, uint8_T* tx, uint32_T* size, uint8_T* status) {
    *status = kNotServed;
    const ZK_Handle_Type handle = openPortOfRequest(rx, 4);
    if (handle != nullptr) {
        *status = static_cast<uint8_T>(ZK_SCI_GetStatus(handle));
        tx[(*size)++] = *status;
    }
}

void sciSendBreak(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    const ZK_Handle_Type handle = openPortOfRequest(rx, 4);
    if (handle != nullptr) {
        *status = static_cast<uint8_T>(ZK_SCI_SendBreak(handle));
    }
}

void sciClose(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    const ZK_Handle_Type handle = openPortOfRequest(rx, 4);
    if (handle != nullptr) {
        ZK_SCI_Close(handle);
        setHandle(packBytesInto32BitInteger(rx), nullptr, &sciMap);
        *status = ZK_SCI_SUCCESS;
    }
}
