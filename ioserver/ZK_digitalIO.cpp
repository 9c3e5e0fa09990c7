// The digital driver layer over the platform's GPIO operations.
#include "ZK_digitalIO.h"

#include <cstdint>

#include "zk/raspiperipheral.h"

// Undoes ZK_handleOfPin through uintptr_t: pin 17 is stored as the pointer value 17 and read back
// as 17.
uint32_T ZK_pinOfHandle(ZK_Handle_Type handle) {
    return static_cast<uint32_T>(reinterpret_cast<uintptr_t>(handle));
}

ZK_Handle_Type ZK_handleOfPin(uint32_T pin) {
    return reinterpret_cast<ZK_Handle_Type>(static_cast<uintptr_t>(pin));
}

ZK_Handle_Type ZK_digitalIO_open(uint32_T pin, uint8_T direction) {
    // Pin 0 is checked first, so the driver is never asked for it; any non-zero result from
    // EXT_GPIO_init counts as failure.
    if (pin == 0 || EXT_GPIO_init(pin, direction) != 0) {
        return nullptr;
    }
    return ZK_handleOfPin(pin);
}

boolean_T ZK_digitalIO_read(ZK_Handle_Type handle) {
    uint8_T value = 0;
    // The read's return code is not checked; the result is whatever value holds afterwards,
    // starting from 0.
    EXT_GPIO_read(ZK_pinOfHandle(handle), &value);
    return value;
}

int ZK_digitalIO_write(ZK_Handle_Type handle, boolean_T value) {
    return EXT_GPIO_write(ZK_pinOfHandle(handle), value);
}

void ZK_digitalIO_close(ZK_Handle_Type handle) {
    EXT_GPIO_terminate(ZK_pinOfHandle(handle));
}
