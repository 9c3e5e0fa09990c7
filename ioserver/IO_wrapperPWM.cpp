// PWM request handlers: decode, look the pin up in PWMMap, call the PWM driver layer.
#include "IO_wrapperPWM.h"

#include "IO_packet.h"
#include "PeripheralToHandle.h"
#include "ZK_PWM.h"
#include "ZK_digitalIO.h"
#include "sharedServer.h"

namespace {

// This value is also reported when the request is too short or the driver refuses a value.
constexpr uint8_T kPinNotOpen = 1;

// Returns null when fewer than `needed` bytes arrived, when the uint32 pin at offset 0 lies
// outside PWMMap, or when its slot holds no handle.
ZK_Handle_Type openPinOfRequest(const uint8_T* rx, uint32_T needed) {
    if (!requestHasData(needed)) {
        return nullptr;
    }
    return getHandle(packBytesInto32BitInteger(rx), &PWMMap);
}

// The handlers that only need the pin to be open.
template <void (*operation)(ZK_Handle_Type)>
void onOpenPin(const uint8_T* rx, uint8_T* status) {
    *status = kPinNotOpen;
    const ZK_Handle_Type handle = openPinOfRequest(rx, 4);
    if (handle != nullptr) {
        // The operation's own result is not looked at, so status 0 means only that the pin was
        // open.
        operation(handle);
        *status = 0;
    }
}

}  // namespace

void configurePWMPin(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kPinNotOpen;
    if (!requestHasData(12)) {
        return;
    }
    const uint32_T pin = packBytesInto32BitInteger(rx);
    // The range check comes before the driver is called, so a pin outside the map is never opened.
    if (!isModuleInMap(pin, &PWMMap)) {
        return;
    }
    const ZK_Handle_Type handle =
        ZK_PWM_Open(pin, hexto32BitFloat(rx + 4), hexto32BitFloat(rx + 8));
    if (handle != nullptr) {
        setHandle(pin, handle, &PWMMap);
        *status = 0;
    }
}

void startPWM(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    onOpenPin<ZK_PWM_Start>(rx, status);
}

// The daemon's answer is reported: a duty or frequency it refused is not in effect.
void setDutyCycle(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kPinNotOpen;
    const ZK_Handle_Type handle = openPinOfRequest(rx, 8);
    if (handle != nullptr && ZK_PWM_SetDutyCycle(handle, hexto32BitFloat(rx + 4)) == 0) {
        *status = 0;
    }
}

void setFrequency(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kPinNotOpen;
    const ZK_Handle_Type handle = openPinOfRequest(rx, 8);
    // This has the same layout and status rule as setDutyCycle, with the float at offset 4 going
    // to the frequency call.
    if (handle != nullptr && ZK_PWM_SetFrequency(handle, hexto32BitFloat(rx + 4)) == 0) {
        *status = 0;
    }
}

void disablePWMNotification(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    onOpenPin<ZK_PWM_DisableNotification>(rx, status);
}

void enablePWMNotification(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kPinNotOpen;
    const ZK_Handle_Type handle = openPinOfRequest(rx, 5);
    if (handle != nullptr) {
        // Byte 4 is cast straight to the edge type. Status is 0 whenever the pin is open, whatever
        // the driver does.
        ZK_PWM_EnableNotification(handle, static_cast<ZK_PWM_EdgeNotification_Type>(rx[4]));
        *status = 0;
    }
}

void setPWMOutputToIdle(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    onOpenPin<ZK_PWM_SetOutputToIdle>(rx, status);
}

void getPWMOutputState(uint8_T* rx, uint8_T* tx, uint32_T* size, uint8_T* status) {
    *status = kPinNotOpen;
    const ZK_Handle_Type handle = openPinOfRequest(rx, 4);
    if (handle != nullptr) {
        tx[*size] = ZK_PWM_GetOutputState(handle);
        *size += 1;
        *status = 0;
    }
}

void stopPWM(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    onOpenPin<ZK_PWM_Stop>(rx, status);
}

// Only forgets the pin: it keeps its last duty cycle until a stop or a reset.
void unconfigurePWMPin(uint8_T* rx, uint8_T*, uint32_T*, uint8_T* status) {
    *status = kPinNotOpen;
    // Only the pin is needed; a pin that is not open answers 1 and changes nothing.
    const ZK_Handle_Type handle = openPinOfRequest(rx, 4);
    if (handle != nullptr) {
        ZK_PWM_Close(handle);
        setHandle(ZK_pinOfHandle(handle), nullptr, &PWMMap);
        *status = 0;
    }
}

void resetPWMPins(uint8_T*, uint8_T*, uint32_T*, uint8_T* status) {
    // Every slot of PWMMap is visited, and each open pin is stopped, closed and its slot cleared,
    // so a later configure starts from an empty slot.
    for (uint32_T pin = 0; pin < PWM_MAP_SIZE; ++pin) {
        const ZK_Handle_Type handle = getHandle(pin, &PWMMap);
        if (handle != nullptr) {
            // Stopping before closing is what separates a reset from unconfigurePWMPin, which
            // leaves the output at its last duty cycle.
            ZK_PWM_Stop(handle);
            ZK_PWM_Close(handle);
            setHandle(pin, nullptr, &PWMMap);
        }
    }
    *status = 0;
}
