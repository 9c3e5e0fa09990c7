// The pigpio command layer. Each command line is formatted into a small buffer and run through the
// shell; what `pigs` prints is not needed, only its exit status.
#include "ZK_pigs.h"

#include <cstdio>

#include "system.h"

namespace {

// Room for the longest command built here, a pin and a ten-digit unsigned value; snprintf cuts
// anything longer.
constexpr uint32_T kCommandSize = 64;
constexpr uint32_T kOutputSize = 256;

int runCommand(const char* command) {
    // The output is collected only to drain the pipe and is then dropped; the return value is the
    // exit status, 0 on success.
    char output[kOutputSize];
    return EXT_SYSTEM_popen(command, output, sizeof output);
}

}  // namespace

bool truncateToUnsigned(real64_T value, uint32_T* out) {
    // Written as negated comparisons so that NaN, for which both comparisons are false, is refused
    // too. 4294967296.0 is 2^32, so 4294967295.9 still passes as 4294967295.
    if (!(value >= 0.0) || !(value < 4294967296.0)) {
        return false;
    }
    *out = static_cast<uint32_T>(value);
    return true;
}

int32_T checkAndStartPigpiod(void) {
    // pgrep exits with 0 when a running process matches, so a daemon that is already up is reused.
    if (runCommand("pgrep pigpiod 2>/dev/null \n") == 0) {
        return ZK_PIGS_SUCCESS;
    }
    // The sleep runs only after pigpiod exits with 0, so the status is 0 only when the start
    // succeeded, and the pause comes before the first pigs command.
    if (runCommand("sudo pigpiod -b 120 && sleep 0.1\n") == 0) {
        return ZK_PIGS_SUCCESS;
    }
    fprintf(stderr,
            "Error: Unable to start pigpiod daemon required for PWM output. Try manually starting "
            "the daemon by executing \"sudo pigpiod -b 120\" command on a Linux shell.\n");
    fflush(stderr);
    return ZK_PIGS_DAEMON_NOT_STARTED;
}

int32_T EXT_PWM_init(uint32_T pin, uint32_T frequency, real64_T initialDutyCycle) {
    // Order matters: the range must be set before the duty, because the duty is sent in units of
    // that range (0.5 becomes 5000 of 10000).
    if (checkAndStartPigpiod() != ZK_PIGS_SUCCESS) {
        return ZK_PIGS_DAEMON_NOT_STARTED;
    }
    if (EXT_PWM_setFrequency(pin, frequency) != ZK_PIGS_SUCCESS) {
        return ZK_PIGS_SET_FREQUENCY_FAILED;
    }
    char command[kCommandSize];
    snprintf(command, sizeof command, "pigs prs %d 10000\n", static_cast<int>(pin));
    const int status = runCommand(command);
    printf("pigs prs %d 10000 -> %d\n", static_cast<int>(pin), status);
    fflush(stdout);
    if (status != 0) {
        return ZK_PIGS_SET_RANGE_FAILED;
    }
    return EXT_PWM_setDutyCycle(pin, initialDutyCycle);
}

int32_T EXT_PWM_setFrequency(uint32_T pin, uint32_T frequency) {
    char command[kCommandSize];
    snprintf(command, sizeof command, "pigs pfs %d %u\n", static_cast<int>(pin), frequency);
    const int status = runCommand(command);
    printf("pigs pfs %d %u -> %d\n", static_cast<int>(pin), frequency, status);
    fflush(stdout);
    // Any non-zero exit status, including a signal's 128 + n, maps to the one frequency error.
    return status == 0 ? ZK_PIGS_SUCCESS : ZK_PIGS_SET_FREQUENCY_FAILED;
}

int32_T EXT_PWM_setDutyCycle(uint32_T pin, real64_T dutyCycle) {
    uint32_T value = 0;
    // Example: 0.25 × 10000 = 2500, sent as "pigs p <pin> 2500".
    if (!truncateToUnsigned(dutyCycle * ZK_PWM_RANGE, &value)) {
        return ZK_PIGS_SET_DUTY_CYCLE_FAILED;
    }
    char command[kCommandSize];
    snprintf(command, sizeof command, "pigs p %d %u\n", static_cast<int>(pin), value);
    const int status = runCommand(command);
    printf("pigs p %d %u -> %d\n", static_cast<int>(pin), value, status);
    fflush(stdout);
    return status == 0 ? ZK_PIGS_SUCCESS : ZK_PIGS_SET_DUTY_CYCLE_FAILED;
}

int32_T EXT_PWM_terminate(uint32_T pin) {
    // The duty command's result is ignored, so stopping reports success even when the command
    // failed.
    EXT_PWM_setDutyCycle(pin, 0.0);
    return ZK_PIGS_SUCCESS;
}

int32_T EXT_SERVO_init(uint32_T pin) {
    if (checkAndStartPigpiod() != ZK_PIGS_SUCCESS) {
        return ZK_PIGS_DAEMON_NOT_STARTED;
    }
    char command[kCommandSize];
    // Starts the pin with pulse width 0, the same command EXT_SERVO_terminate sends.
    snprintf(command, sizeof command, "pigs s %d 0\n", static_cast<int>(pin));
    const int status = runCommand(command);
    printf("pigs s (pin) %d (duty) 0 -> %d\n", static_cast<int>(pin), status);
    fflush(stdout);
    return status == 0 ? ZK_PIGS_SUCCESS : ZK_PIGS_SERVO_INIT_FAILED;
}

int32_T EXT_SERVO_write(uint32_T pin, real64_T shaftAngle, real64_T minPulseWidth,
                        real64_T maxPulseWidth) {
    uint32_T pulseWidth = 0;
    // Maps the angle linearly onto the pulse range: with 1000 and 2000 µs, 90° gives 90/180 × 1000
    // + 1000 = 1500 µs, 0° gives 1000 and 180° gives 2000.
    if (!truncateToUnsigned(shaftAngle / 180.0 * (maxPulseWidth - minPulseWidth) + minPulseWidth,
                            &pulseWidth)) {
        return ZK_PIGS_SERVO_WRITE_FAILED;
    }
    char command[kCommandSize];
    snprintf(command, sizeof command, "pigs s %d %u\n", static_cast<int>(pin), pulseWidth);
    const int status = runCommand(command);
    printf("With (angle) %lf, (min) %lf and (max) %lf, pigs s (pin) %d (pw) %u -> %d\n", shaftAngle,
           minPulseWidth, maxPulseWidth, static_cast<int>(pin), pulseWidth, status);
    fflush(stdout);
    return status == 0 ? ZK_PIGS_SUCCESS : ZK_PIGS_SERVO_WRITE_FAILED;
}

int32_T EXT_SERVO_terminate(uint32_T pin) {
    char command[kCommandSize];
    snprintf(command, sizeof command, "pigs s %d 0\n", static_cast<int>(pin));
    // The exit status is discarded, so termination always reports success.
    runCommand(command);
    printf("pigs s (pin) %d (duty) 0\n", static_cast<int>(pin));
    fflush(stdout);
    return ZK_PIGS_SUCCESS;
}
