// The ZK_SYSROOT helper: every absolute system path is relocated, or left alone when unset.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "zk/paths.h"

// An unset or empty sysroot leaves the path as given. Otherwise the sysroot loses its trailing
// slashes and is joined to the path with one slash, even a relative path.
TEST(SystemPath, RelocatesUnderSysrootOrLeavesAlone) {
    struct Case {
        const char* sysroot;  // nullptr: unset
        const char* path;
        const char* expected;
    } cases[] = {
        {nullptr, "/etc/opt/zk", "/etc/opt/zk"},
        {"", "/proc/cpuinfo", "/proc/cpuinfo"},
        {"/tmp/root", "/etc/opt/zk/raspi.config", "/tmp/root/etc/opt/zk/raspi.config"},
        {"/tmp/root/", "/dev/i2c-1", "/tmp/root/dev/i2c-1"},
        {"/tmp/root//", "/boot/config.txt", "/tmp/root/boot/config.txt"},
        {"/tmp/root", "relative", "/tmp/root/relative"},
    };
    for (const auto& c : cases) {
        if (c.sysroot) {
            setenv(zk::kSysrootVariable, c.sysroot, 1);
        } else {
            unsetenv(zk::kSysrootVariable);
        }
        // Each case sets or unsets the variable just before the call, so systemPath sees that
        // case's value.
        EXPECT_EQ(zk::systemPath(c.path), c.expected) << "sysroot=" << (c.sysroot ? c.sysroot : "(unset)");
    }
    // Leaves the variable unset for later tests.
    unsetenv(zk::kSysrootVariable);
}
