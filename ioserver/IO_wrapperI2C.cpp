// I2C request handlers: decode, look the bus up in i2cMap, call the platform's I2C master.
#include "IO_wrapperI2C.h"

#include <cstring>

#include "IO_packet.h"
#include "PeripheralToHandle.h"
#include "sharedServer.h"
#include "zk/raspiperipheral.h"

namespace {

constexpr uint8_T kNotServed = ZK_I2C_NO_ACKNOWLEDGE;

// Offsets of the transfer requests: bus, address, count, data.
constexpr uint32_T kAddressOffset = 1;
// The address is a uint16 at bytes 1-2 and the count a uint32 at bytes 3-6, so a write of 4 bytes
// needs a request of 7 + 4 = 11 bytes.
constexpr uint32_T kCountOffset = 3;
constexpr uint32_T kDataOffset = 7;

// The range is inclusive: 8 and 119 pass, 7 and 120 fail.
bool isUsableAddress(uint16_T address) {
    return address >= MINIMUM_USABLE_7BIT_I2CADDRESS_08 &&
           address <= MAXIMUM_USABLE_7BIT_I2CADDRESS_119;
}

// This is written as a subtraction rather than *size + count, so a huge count from the request
// cannot wrap the uint32 sum and pass. It relies on *size never exceeding PAYLOAD_BUFFER_SIZE.
bool responseHasRoom(const uint32_T* size, uint32_T count) {
    return count <= PAYLOAD_BUFFER_SIZE - *size;
}

// Opens the bus and keeps the handle for it. A handle the map held before is closed: nothing
// could reach it any more once it is overwritten.
ZK_Handle_Type openBusIntoMap(uint32_T bus) {
    const ZK_Handle_Type handle = ZK_I2C_Open(bus, ZK_I2C_MASTER);
    if (handle != nullptr) {
        const ZK_Handle_Type previous = getHandle(bus, &i2cMap);
        // Comparing with the new handle keeps a freshly opened bus from being closed when the
        // platform hands back the same handle.
        if (previous != nullptr && previous != handle) {
            ZK_I2C_Close(previous);
        }
        setHandle(bus, handle, &i2cMap);
    }
    return handle;
}

// Raw and register writes share one layout; the register number is simply the first data byte.
void writeFromRequest(const uint8_T* rx, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(kDataOffset)) {
        return;
    }
    const uint32_T count = packBytesInto32BitInteger(rx + kCountOffset);
    // This cannot wrap, because the check above guarantees at least kDataOffset bytes. A count
    // larger than what follows the header is refused.
    if (requestDataSize() - kDataOffset < count) {
        return;
    }
    const ZK_Handle_Type handle = getHandle(rx[0], &i2cMap);
    const uint16_T address = packBytesInto16BitInteger(rx + kAddressOffset);
    // A bus that is not open and an address outside 8-119 both keep the not-acknowledge status.
    // Unlike rawI2CRead, low addresses get no zero-filled answer.
    if (handle != nullptr && isUsableAddress(address)) {
        *status = static_cast<uint8_T>(ZK_I2C_MasterWrite(
            handle, address, rx + kDataOffset, count, NO_REPEATED_START, DONT_ACKNOWLEDGE_BYTE));
    }
}

}  // namespace

// The buses are switched on in the boot configuration, so there is nothing to do here.
void enableI2C(uint8_T*, uint8_T*, uint32_T*, uint8_T*) {}
void disableI2C(uint8_T*, uint8_T*, uint32_T*, uint8_T*) {}

// The request is a bus byte, then a flag byte. Only a non-zero flag probes the 7-bit range; a zero
// flag still answers success with no data.
void scanI2CBus(uint8_T* rx, uint8_T* tx, uint32_T* size, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(2) || !isModuleInMap(rx[0], &i2cMap)) {
        return;
    }
    const uint32_T bus = rx[0];
    const bool sevenBit = rx[1] != 0;
    // Remembering whether the bus was open lets a scan of a closed bus open it only for the probe
    // and close it again, while a bus the client opened stays open.
    const ZK_Handle_Type wasOpen = getHandle(bus, &i2cMap);
    ZK_Handle_Type handle = wasOpen;
    if (handle == nullptr) {
        handle = ZK_I2C_Open(bus, ZK_I2C_MASTER);
        setHandle(bus, handle, &i2cMap);
    }
    if (handle == nullptr) {
        return;
    }
    if (sevenBit) {
        uint8_T probe = 0;
        for (uint16_T address = MINIMUM_USABLE_7BIT_I2CADDRESS_08;
             address <= MAXIMUM_USABLE_7BIT_I2CADDRESS_119; ++address) {
            // A zero-length write is the probe. Each address that acknowledges it is appended as
            // one byte, so at most 112 addresses (8 to 119) can be answered.
            if (ZK_I2C_MasterWrite(handle, address, &probe, 0, NO_REPEATED_START,
                                   DONT_ACKNOWLEDGE_BYTE) == ZK_I2C_SUCCESS) {
                tx[(*size)++] = static_cast<uint8_T>(address);
            }
        }
    }
    if (wasOpen == nullptr) {
        ZK_I2C_Close(handle);
        setHandle(bus, nullptr, &i2cMap);
    }
    *status = ZK_I2C_SUCCESS;
}

// This needs 5 bytes: the bus, then the uint32 speed. The answer is the speed setting's status,
// and the bus stays open even if the speed is refused.
void openI2CBus(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(5) || !isModuleInMap(rx[0], &i2cMap)) {
        return;
    }
    const ZK_Handle_Type handle = openBusIntoMap(rx[0]);
    if (handle != nullptr) {
        *status =
            static_cast<uint8_T>(ZK_I2C_SetBusSpeed(handle, packBytesInto32BitInteger(rx + 1)));
    }
}

void rawI2CWrite(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    writeFromRequest(rx, status);
}

void registerI2CWrite(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    writeFromRequest(rx, status);
}

void rawI2CRead(uint8_T* rx, uint8_T* tx, uint32_T* size, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(kDataOffset)) {
        return;
    }
    const ZK_Handle_Type handle = getHandle(rx[0], &i2cMap);
    const uint16_T address = packBytesInto16BitInteger(rx + kAddressOffset);
    const uint32_T count = packBytesInto32BitInteger(rx + kCountOffset);
    // Addresses above 119 are refused outright, while those below 8 fall through to the
    // zero-filled answer with the status left at not-acknowledge.
    if (handle == nullptr || !responseHasRoom(size, count) ||
        address > MAXIMUM_USABLE_7BIT_I2CADDRESS_119) {
        return;
    }
    if (address < MINIMUM_USABLE_7BIT_I2CADDRESS_08) {
        // Answered with the count asked for, though nothing was read: zeros, never stale bytes.
        memset(tx + *size, 0, count);
    } else {
        *status = static_cast<uint8_T>(ZK_I2C_MasterRead(handle, address, tx + *size, count,
                                                         NO_REPEATED_START, DONT_ACKNOWLEDGE_BYTE));
    }
    *size += count;
}

// The layout differs from the other transfers: the register is one byte at 3 and the count a
// uint32 at 4-7, hence 8 bytes.
void registerI2CRead(uint8_T* rx, uint8_T* tx, uint32_T* size, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(8)) {
        return;
    }
    const ZK_Handle_Type handle = getHandle(rx[0], &i2cMap);
    const uint16_T address = packBytesInto16BitInteger(rx + kAddressOffset);
    const uint8_T reg = rx[3];
    const uint32_T count = packBytesInto32BitInteger(rx + 4);
    if (handle == nullptr || !isUsableAddress(address) || !responseHasRoom(size, count)) {
        return;
    }
    *status = static_cast<uint8_T>(
        ZK_I2C_MasterWrite(handle, address, &reg, 1, REPEATED_START, DONT_ACKNOWLEDGE_BYTE));
    // The register number was written with a repeated start so the read follows without a stop. A
    // refused write skips the read and keeps its own status.
    if (*status != ZK_I2C_SUCCESS) {
        return;
    }
    *status = static_cast<uint8_T>(ZK_I2C_MasterRead(handle, address, tx + *size, count,
                                                     NO_REPEATED_START, DONT_ACKNOWLEDGE_BYTE));
    // Unlike rawI2CRead, the answer grows only when the read succeeded.
    if (*status == ZK_I2C_SUCCESS) {
        *size += count;
    }
}

void closeI2CBus(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(1)) {
        return;
    }
    const ZK_Handle_Type handle = getHandle(rx[0], &i2cMap);
    // Closing a bus that is not open leaves the not-acknowledge status. Clearing the slot makes
    // later requests see the bus as closed.
    if (handle != nullptr) {
        ZK_I2C_Close(handle);
        setHandle(rx[0], nullptr, &i2cMap);
        *status = ZK_I2C_SUCCESS;
    }
}

// This uses the same layout as openI2CBus, but never opens the bus: a closed bus keeps the
// not-acknowledge status.
void setI2CFrequency(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kNotServed;
    if (!requestHasData(5)) {
        return;
    }
    const ZK_Handle_Type handle = getHandle(rx[0], &i2cMap);
    if (handle != nullptr) {
        *status =
            static_cast<uint8_T>(ZK_I2C_SetBusSpeed(handle, packBytesInto32BitInteger(rx + 1)));
    }
}
