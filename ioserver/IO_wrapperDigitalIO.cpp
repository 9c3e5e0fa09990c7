// GPIO request handlers: decode, look the pin up in digitalIOMap, call the digital driver layer.
#include "IO_wrapperDigitalIO.h"

#include "IO_packet.h"
#include "PeripheralToHandle.h"
#include "ZK_digitalIO.h"
#include "sharedServer.h"

namespace {

// This status covers every failure: a short request, a pin without a map slot, a closed pin or a
// driver error. Only success sets 0.
constexpr uint8_T kPinNotOpen = 1;

// The handle of the request's pin, or null when the request is too short or the pin not open.
ZK_Handle_Type openPinOfRequest(const uint8_T* rx, uint32_T needed) {
    if (!requestHasData(needed)) {
        return nullptr;
    }
    return getHandle(packBytesInto32BitInteger(rx), &digitalIOMap);
}

}  // namespace

// The failure status is set first, so every early return reports it.
void configureDigitalPin(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kPinNotOpen;
    // The request holds a 4-byte little-endian pin number followed by the mode byte rx[4].
    if (!requestHasData(5)) {
        return;
    }
    const uint32_T pin = packBytesInto32BitInteger(rx);
    // A pin with no slot in digitalIOMap is refused before the driver is touched.
    if (!isModuleInMap(pin, &digitalIOMap)) {
        return;
    }
    const ZK_Handle_Type handle = ZK_digitalIO_open(pin, rx[4]);
    // The handle is stored only when the driver opens the pin; a failed open leaves the map
    // unchanged.
    if (handle != nullptr) {
        setHandle(pin, handle, &digitalIOMap);
        *status = 0;
    }
}

void writeDigitalPin(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kPinNotOpen;
    const ZK_Handle_Type handle = openPinOfRequest(rx, 5);
    if (handle != nullptr && ZK_digitalIO_write(handle, rx[4]) == 0) {
        *status = 0;
    }
}

void readDigitalPin(uint8_T* rx, uint8_T* tx, uint32_T* size, uint8_T* status) {
    *status = kPinNotOpen;
    uint8_T level = 0;
    const ZK_Handle_Type handle = openPinOfRequest(rx, 4);
    if (handle != nullptr) {
        level = ZK_digitalIO_read(handle);
        *status = 0;
    }
    // One level byte is appended even on failure, as 0, so the response always carries exactly one
    // data byte.
    tx[*size] = level;
    *size += 1;
}

void unconfigureDigitalPin(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kPinNotOpen;
    const ZK_Handle_Type handle = openPinOfRequest(rx, 4);
    if (handle != nullptr) {
        ZK_digitalIO_close(handle);
        // The map slot is found from the handle's own pin and cleared, so later requests see the
        // pin as closed.
        setHandle(ZK_pinOfHandle(handle), nullptr, &digitalIOMap);
        *status = 0;
    }
}

void resetDigitalPins(uint8_T*, uint8_T*, uint32_T*, uint8_T* status) {
    // This walks every slot and closes only the open ones. The status is 0 whatever was open.
    for (uint32_T pin = 0; pin < DIGITALIO_MAP_SIZE; ++pin) {
        const ZK_Handle_Type handle = getHandle(pin, &digitalIOMap);
        if (handle != nullptr) {
            ZK_digitalIO_close(handle);
            setHandle(pin, nullptr, &digitalIOMap);
        }
    }
    *status = 0;
}
