// The pigpio command layer: hardware-timed PWM and servo pulses through the pigpio daemon, driven
// by running its command-line client `pigs` in a shell. Results are the int32 codes below.
#pragma once

#include "IO_types.h"

constexpr int32_T ZK_PIGS_SUCCESS = 0;
constexpr int32_T ZK_PIGS_DAEMON_NOT_STARTED = 2101;
constexpr int32_T ZK_PIGS_SET_FREQUENCY_FAILED = 2103;
constexpr int32_T ZK_PIGS_SET_RANGE_FAILED = 2104;
constexpr int32_T ZK_PIGS_SET_DUTY_CYCLE_FAILED = 2105;
constexpr int32_T ZK_PIGS_SERVO_INIT_FAILED = 2106;
constexpr int32_T ZK_PIGS_SERVO_WRITE_FAILED = 2107;

// Every PWM pin gets this pigpio range, so a duty value of 10000 is 100 %.
constexpr uint32_T ZK_PWM_RANGE = 10000;

// Starts the daemon unless it runs already. 0, or 2101 with a hint on standard error.
int32_T checkAndStartPigpiod(void);

// Frequency, range and initial duty (a fraction of 1) of a PWM pin, daemon started first.
int32_T EXT_PWM_init(uint32_T pin, uint32_T frequency, real64_T initialDutyCycle);
int32_T EXT_PWM_setFrequency(uint32_T pin, uint32_T frequency);
// dutyCycle is a fraction of 1. A value whose pigpio duty cannot be represented (negative, not a
// number, too large) gives 2105 without running anything.
int32_T EXT_PWM_setDutyCycle(uint32_T pin, real64_T dutyCycle);
// Duty 0; returns 0 whatever happened.
int32_T EXT_PWM_terminate(uint32_T pin);

int32_T EXT_SERVO_init(uint32_T pin);
// Angle in degrees, pulse widths in microseconds. A pulse width that cannot be represented gives
// 2107 without running anything.
int32_T EXT_SERVO_write(uint32_T pin, real64_T shaftAngle, real64_T minPulseWidth,
                        real64_T maxPulseWidth);
int32_T EXT_SERVO_terminate(uint32_T pin);

// value truncated towards zero into *out; false for negatives, not-a-number and values beyond
// uint32, whose conversion would be undefined.
bool truncateToUnsigned(real64_T value, uint32_T* out);
