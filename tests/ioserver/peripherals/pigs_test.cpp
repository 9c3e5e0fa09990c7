// The shell runner and the servo half of the pigpio command layer, which the custom functions use.
#include <limits>
#include <string>

#include "ZK_pigs.h"
#include "handler_harness.h"
#include "system.h"

namespace periph {
namespace {

using Lines = std::vector<std::string>;

// Tests the shell runner EXT_SYSTEM_popen and the servo and PWM command functions through
// StandIns, checking both the command lines recorded and the lines printed on stdout. The runner
// is expected to keep at most one byte less than the buffer size, plus a terminator, and to return
// the command's exit status, or 128 plus the signal number when the command is killed.
// EXT_SERVO_init is expected to check for the daemon with pgrep and start it when none is found.
TEST(ShellRunner, KeepsTheOutputItHasRoomForAndReturnsTheExitStatus) {
    char buf[8];
    // With 8 bytes of room, 7 characters of output are kept and the 8th byte holds the terminator;
    // the exit status 3 is returned as is.
    EXPECT_EQ(EXT_SYSTEM_popen("printf 'hello world'; exit 3", buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "hello w");
    EXPECT_EQ(EXT_SYSTEM_popen("true", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    char one[1] = {'x'};
    // A one-byte buffer holds only the terminator.
    EXPECT_EQ(EXT_SYSTEM_popen("echo ignored", one, sizeof one), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(ShellRunner, ACommandKilledByASignalIsNoSuccess) {
    char buf[16];
    // SIGTERM is 15, so the expected result is 143.
    EXPECT_EQ(EXT_SYSTEM_popen("kill -TERM $$", buf, sizeof buf), 128 + 15);
}

TEST(ShellRunner, OutputBeyondThePipeDoesNotHang) {
    char buf[4];
    // Far more than a pipe holds: the runner must keep reading or the command never exits.
    EXPECT_EQ(EXT_SYSTEM_popen("head -c 1000000 /dev/zero | tr '\\0' x", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "xxx");
}

TEST(Servo, CommandsAndPrintedLines) {
    StandIns standIns;
    testing::internal::CaptureStdout();
    EXPECT_EQ(EXT_SERVO_init(17), ZK_PIGS_SUCCESS);
    // The pulse width is min plus angle/180 of the span: 1000 + 90/180 × 1000 = 1500, and 500 +
    // 45/180 × 2000 = 1000.
    EXPECT_EQ(EXT_SERVO_write(17, 90.0, 1000.0, 2000.0), ZK_PIGS_SUCCESS);
    EXPECT_EQ(EXT_SERVO_write(17, 45.0, 500.0, 2500.0), ZK_PIGS_SUCCESS);
    EXPECT_EQ(EXT_SERVO_terminate(17), ZK_PIGS_SUCCESS);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(standIns.commands(),
              (Lines{"pgrep pigpiod", "sudo pigpiod -b 120", "pigpiod -b 120", "pigs s 17 0",
                     "pigs s 17 1500", "pigs s 17 1000", "pigs s 17 0"}));
    EXPECT_EQ(out,
              "pigs s (pin) 17 (duty) 0 -> 0\n"
              "With (angle) 90.000000, (min) 1000.000000 and (max) 2000.000000, pigs s (pin) 17 "
              "(pw) 1500 -> 0\n"
              "With (angle) 45.000000, (min) 500.000000 and (max) 2500.000000, pigs s (pin) 17 "
              "(pw) 1000 -> 0\n"
              "pigs s (pin) 17 (duty) 0\n");
}

TEST(Servo, RefusalsGiveTheirCodes) {
    StandIns standIns;
    standIns.daemonRunning();
    testing::internal::CaptureStdout();
    standIns.failing("pigs s");
    EXPECT_EQ(EXT_SERVO_init(17), ZK_PIGS_SERVO_INIT_FAILED);
    EXPECT_EQ(EXT_SERVO_write(17, 10.0, 1000.0, 2000.0), ZK_PIGS_SERVO_WRITE_FAILED);
    // Terminate still reports success while every pigs s command fails.
    EXPECT_EQ(EXT_SERVO_terminate(17), ZK_PIGS_SUCCESS);
    standIns.failing("");
    standIns.forget();
    // An angle of -200 gives 1000 + (-200/180) × 1000 ≈ -111. That negative width is refused
    // before any command runs, and so is NaN.
    EXPECT_EQ(EXT_SERVO_write(17, -200.0, 1000.0, 2000.0), ZK_PIGS_SERVO_WRITE_FAILED)
        << "a negative pulse width";
    EXPECT_EQ(EXT_SERVO_write(17, std::numeric_limits<double>::quiet_NaN(), 1000.0, 2000.0),
              ZK_PIGS_SERVO_WRITE_FAILED);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(standIns.commands().empty()) << "nothing unrepresentable reaches the daemon";
}

TEST(PwmCommands, PrintedLinesOfAConfigure) {
    StandIns standIns;
    standIns.daemonRunning();
    testing::internal::CaptureStdout();
    // Init runs the frequency, range and duty commands in that order; duty 0.25 of range 10000
    // gives 2500.
    EXPECT_EQ(EXT_PWM_init(18, 1000, 0.25), ZK_PIGS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pigs pfs 18 1000 -> 0\npigs prs 18 10000 -> 0\npigs p 18 2500 -> 0\n");
}

}  // namespace
}  // namespace periph
