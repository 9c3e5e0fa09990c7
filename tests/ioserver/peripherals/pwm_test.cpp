// PWM requests (ids 27-36, 46): the pigpio commands they run, in order, as the stand-ins recorded
// them, and the statuses when the pin is not open or the daemon refuses.
#include <cmath>
#include <limits>

#include "IO_requestIds.h"
#include "PeripheralToHandle.h"
#include "handler_harness.h"

namespace periph {
namespace {

using Lines = std::vector<std::string>;

class Pwm : public PeripheralTest {
protected:
    StandIns standIns;
};

Bytes pin(uint32_t p) {
    return Data().u32(p);
}
Bytes configure(uint32_t p, float hz, float duty) {
    return Data().u32(p).f32(hz).f32(duty);
}
Bytes pinAndFloat(uint32_t p, float v) {
    return Data().u32(p).f32(v);
}

TEST_F(Pwm, ConfigureStartsTheDaemonThenSetsFrequencyRangeAndDuty) {
    // Duty is scaled onto range 10000: configure's 0.25 gives pigs p 18 2500, and a configure duty
    // of 1.0 gives 10000.
    runSteps(
        {{"configure 18 at 1 kHz, 25 %", CONFIGUREPWMPIN, configure(18, 1000.0f, 0.25f), 0, {}}});
    EXPECT_EQ(standIns.commands(),
              (Lines{"pgrep pigpiod", "sudo pigpiod -b 120", "pigpiod -b 120", "pigs pfs 18 1000",
                     "pigs prs 18 10000", "pigs p 18 2500"}));
    standIns.forget();
    // SETDUTYCYCLE takes a percentage, so 25.0 again gives 2500, and 999.9 Hz is truncated to 999
    // in pigs pfs. With the daemon already running, configuring pin 12 runs only pgrep before its
    // own commands.
    runSteps({
        {"duty 25 percent", SETDUTYCYCLE, pinAndFloat(18, 25.0f), 0, {}},
        {"frequency 999.9 Hz", SETFREQUENCY, pinAndFloat(18, 999.9f), 0, {}},
        {"configure 12 with the daemon running",
         CONFIGUREPWMPIN,
         configure(12, 50.0f, 1.0f),
         0,
         {}},
        {"stop 18", STOPPWM, pin(18), 0, {}},
    });
    EXPECT_EQ(standIns.commands(),
              (Lines{"pigs p 18 2500", "pigs pfs 18 999", "pgrep pigpiod", "pigs pfs 12 50",
                     "pigs prs 12 10000", "pigs p 12 10000", "pigs p 18 0"}));
}

TEST_F(Pwm, RequestsThatOnlyNeedAnOpenPinRunNothing) {
    // Start, notifications, idle, output state and unconfigure act only on the map entry, so no
    // command is logged. Unconfigure drops the pin without stopping it.
    runSteps({{"configure 13", CONFIGUREPWMPIN, configure(13, 100.0f, 0.5f), 0, {}}});
    standIns.forget();
    runSteps({
        {"start", STARTPWM, pin(13), 0, {}},
        {"enable notification", ENABLEPWMNOTIFICATION, Data().u32(13).u8(3), 0, {}},
        {"disable notification", DISABLEPWMNOTIFICATION, pin(13), 0, {}},
        {"idle", SETPWMOUTPUTTOIDLE, pin(13), 0, {}},
        {"output state", GETPWMOUTPUTSTATUS, pin(13), 0, {0}},
        {"unconfigure keeps the duty", UNCONFIGUREPWMPIN, pin(13), 0, {}},
        {"now it is not open", GETPWMOUTPUTSTATUS, pin(13), 1, {}},
    });
    EXPECT_TRUE(standIns.commands().empty());
}

TEST_F(Pwm, EveryRequestOnAPinThatIsNotOpenAnswersOne) {
    // Pins 0 and 50 are refused at configure, 7 is merely not open, and 0xFFFFFFFF is the largest
    // pin value.
    for (uint32_t p : {7u, 0u, 50u, 0xFFFFFFFFu}) {
        runSteps({
            {"start", STARTPWM, pin(p), 1, {}},
            {"duty", SETDUTYCYCLE, pinAndFloat(p, 50.0f), 1, {}},
            {"frequency", SETFREQUENCY, pinAndFloat(p, 50.0f), 1, {}},
            {"disable notification", DISABLEPWMNOTIFICATION, pin(p), 1, {}},
            {"enable notification", ENABLEPWMNOTIFICATION, Data().u32(p).u8(1), 1, {}},
            {"idle", SETPWMOUTPUTTOIDLE, pin(p), 1, {}},
            {"output state", GETPWMOUTPUTSTATUS, pin(p), 1, {}},
            {"stop", STOPPWM, pin(p), 1, {}},
            {"unconfigure", UNCONFIGUREPWMPIN, pin(p), 1, {}},
        });
    }
    EXPECT_TRUE(standIns.commands().empty());
}

TEST_F(Pwm, ConfigureRefusalsRunNoCommand) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A frequency of 1e10 Hz exceeds the largest 32-bit value, about 4.29e9, and is refused like
    // the other cases without any command running.
    runSteps({
        {"GPIO 0", CONFIGUREPWMPIN, configure(0, 1000.0f, 0.5f), 1, {}},
        {"pin 50", CONFIGUREPWMPIN, configure(50, 1000.0f, 0.5f), 1, {}},
        {"negative frequency", CONFIGUREPWMPIN, configure(18, -5.0f, 0.5f), 1, {}},
        {"frequency not a number", CONFIGUREPWMPIN, configure(18, nan, 0.5f), 1, {}},
        {"frequency beyond 32 bits", CONFIGUREPWMPIN, configure(18, 1e10f, 0.5f), 1, {}},
        {"no duty field", CONFIGUREPWMPIN, Data().u32(18).f32(1000.0f), 1, {}},
    });
    EXPECT_TRUE(standIns.commands().empty());
    EXPECT_EQ(getHandle(18, &PWMMap), nullptr);
}

TEST_F(Pwm, TheDaemonsRefusalsAreReported) {
    // Configure stops at the first refused command, here the range, and leaves no handle behind.
    standIns.failing("pigs prs");
    runSteps({{"range refused", CONFIGUREPWMPIN, configure(18, 1000.0f, 0.25f), 1, {}}});
    EXPECT_EQ(standIns.commands().back(), "pigs prs 18 10000") << "nothing runs after a refusal";
    EXPECT_EQ(getHandle(18, &PWMMap), nullptr);

    standIns.failing("");
    runSteps({{"configure 18", CONFIGUREPWMPIN, configure(18, 1000.0f, 0.25f), 0, {}}});
    // Prefixes are comma-separated and matched including their spacing, so 'pigs p ' refuses the
    // duty and stop commands but not pigs prs.
    standIns.failing("pigs p ,pigs pfs");
    standIns.forget();
    runSteps({
        {"duty refused", SETDUTYCYCLE, pinAndFloat(18, 150.0f), 1, {}},
        {"frequency refused", SETFREQUENCY, pinAndFloat(18, 1.0f), 1, {}},
        {"negative duty never reaches the daemon", SETDUTYCYCLE, pinAndFloat(18, -1.0f), 1, {}},
        {"stop answers 0 all the same", STOPPWM, pin(18), 0, {}},
        {"the pin stays open", GETPWMOUTPUTSTATUS, pin(18), 0, {0}},
    });
    EXPECT_EQ(standIns.commands(), (Lines{"pigs p 18 15000", "pigs pfs 18 1", "pigs p 18 0"}));
}

TEST_F(Pwm, ADaemonThatCannotStartFailsTheConfigureWithAHint) {
    // With pigpiod failing, the daemon never starts, so configure answers 1 and runs no PWM
    // command. The hint naming the sudo command goes to stderr.
    standIns.failing("pigpiod");
    testing::internal::CaptureStderr();
    runSteps({{"daemon fails", CONFIGUREPWMPIN, configure(18, 1000.0f, 0.25f), 1, {}}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to start pigpiod daemon"), std::string::npos) << err;
    EXPECT_NE(err.find("\"sudo pigpiod -b 120\""), std::string::npos) << err;
    EXPECT_EQ(standIns.commands(),
              (Lines{"pgrep pigpiod", "sudo pigpiod -b 120", "pigpiod -b 120"}));
}

TEST_F(Pwm, ResetStopsAndForgetsEveryOpenPin) {
    // Reset issues pigs p 0 only for pins still in the map. Pin 13 was unconfigured earlier, so it
    // keeps running and gets no command.
    standIns.daemonRunning();
    runSteps({
        {"configure 12", CONFIGUREPWMPIN, configure(12, 100.0f, 0.5f), 0, {}},
        {"configure 13", CONFIGUREPWMPIN, configure(13, 100.0f, 0.5f), 0, {}},
        {"unconfigure 13: forgotten, still running", UNCONFIGUREPWMPIN, pin(13), 0, {}},
    });
    standIns.forget();
    runSteps({{"reset", RESETALLPWMPINS, {}, 0, {}}, {"12 closed", STOPPWM, pin(12), 1, {}}});
    EXPECT_EQ(standIns.commands(), (Lines{"pigs p 12 0"}));
}

}  // namespace
}  // namespace periph
