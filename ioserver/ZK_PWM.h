// The PWM driver layer: a PWM pin's handle is its GPIO number; every operation does nothing for
// handle 0. The work is done by the pigpio command layer (ZK_pigs.h).
#pragma once

#include "IO_types.h"

enum ZK_PWM_EdgeNotification_Type : uint8_T {
    ZK_PWM_NO_NOTIFICATION = 0,
    ZK_PWM_FALLING_EDGE = 1,
    ZK_PWM_RISING_EDGE = 2,
    ZK_PWM_BOTH_EDGES = 3,
};

// The handle, or 0 when the daemon's commands failed. GPIO 0 and frequencies that cannot be
// represented as an unsigned integer (negative, not a number, too large) are refused before any
// command runs. dutyCycle is a fraction of 1.
ZK_Handle_Type ZK_PWM_Open(uint32_T pin, real64_T frequency, real64_T dutyCycle);
// dutyCycle in percent. Returns the command layer's code (0 on success).
int32_T ZK_PWM_SetDutyCycle(ZK_Handle_Type handle, real64_T dutyCycle);
// Returns the command layer's code (0 on success).
int32_T ZK_PWM_SetFrequency(ZK_Handle_Type handle, real64_T frequency);
// Duty 0.
void ZK_PWM_Stop(ZK_Handle_Type handle);

// The daemon's PWM runs from the moment it is configured and has no notifications or idle state,
// so these have no effect.
void ZK_PWM_Start(ZK_Handle_Type handle);
void ZK_PWM_EnableNotification(ZK_Handle_Type handle, ZK_PWM_EdgeNotification_Type notification);
void ZK_PWM_DisableNotification(ZK_Handle_Type handle);
void ZK_PWM_SetOutputToIdle(ZK_Handle_Type handle);
void ZK_PWM_Close(ZK_Handle_Type handle);
// Always 0.
uint8_T ZK_PWM_GetOutputState(ZK_Handle_Type handle);
