// The PWM driver layer over the pigpio command layer.
#include "ZK_PWM.h"

#include "ZK_digitalIO.h"
#include "ZK_pigs.h"

ZK_Handle_Type ZK_PWM_Open(uint32_T pin, real64_T frequency, real64_T dutyCycle) {
    uint32_T hz = 0;
    // GPIO 0 is refused because its handle would be null, the "not open" value. A frequency of
    // 50.7 is truncated to 50 Hz.
    if (pin == 0 || !truncateToUnsigned(frequency, &hz)) {
        return nullptr;
    }
    // A handle is returned only when the daemon check, frequency, range and initial duty all
    // succeeded.
    return EXT_PWM_init(pin, hz, dutyCycle) == ZK_PIGS_SUCCESS ? ZK_handleOfPin(pin) : nullptr;
}

int32_T ZK_PWM_SetDutyCycle(ZK_Handle_Type handle, real64_T dutyCycle) {
    // A null handle reports success without running any command.
    if (handle == nullptr) {
        return ZK_PIGS_SUCCESS;
    }
    // Callers give percent while the command layer takes a fraction: 25 becomes 0.25, which is
    // sent as 2500 of the 10000 range.
    return EXT_PWM_setDutyCycle(ZK_pinOfHandle(handle), dutyCycle / 100.0);
}

int32_T ZK_PWM_SetFrequency(ZK_Handle_Type handle, real64_T frequency) {
    if (handle == nullptr) {
        return ZK_PIGS_SUCCESS;
    }
    uint32_T hz = 0;
    if (!truncateToUnsigned(frequency, &hz)) {
        return ZK_PIGS_SET_FREQUENCY_FAILED;
    }
    return EXT_PWM_setFrequency(ZK_pinOfHandle(handle), hz);
}

void ZK_PWM_Stop(ZK_Handle_Type handle) {
    if (handle != nullptr) {
        EXT_PWM_terminate(ZK_pinOfHandle(handle));
    }
}

void ZK_PWM_Start(ZK_Handle_Type) {}
void ZK_PWM_EnableNotification(ZK_Handle_Type, ZK_PWM_EdgeNotification_Type) {}
void ZK_PWM_DisableNotification(ZK_Handle_Type) {}
void ZK_PWM_SetOutputToIdle(ZK_Handle_Type) {}
void ZK_PWM_Close(ZK_Handle_Type) {}
uint8_T ZK_PWM_GetOutputState(ZK_Handle_Type) {
    return 0;
}
