// The diagnostic logger: the switch read from the settings, and the '%' placeholder printer.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "rpishared/zklogger.h"
#include "sysroot.h"

namespace {

using namespace std::string_literals;

// Only a line that is exactly debug=enable turns logging on: a different case, a trailing space, a
// prefix or a leading # rejects it, and a missing file or a directory at the path leaves it off;
// the stream is std::cout either way.
TEST(Logger, SwitchFollowsTheDebugSetting) {
    struct Case {
        const char* settings;  // nullptr: no file; "<dir>": unreadable
        bool enabled;
    } cases[] = {
        {"\ndebug=enable\n", true}, {"name=pi\ndebug=enable", true},
        {"debug=Enable\n", false},  {"debug=enable \n", false},
        {"debug=disable\n", false}, {"xdebug=enable\n", false},
        {"#debug=enable\n", false}, {nullptr, false},
        {"<dir>", false},
    };
    for (const auto& c : cases) {
        // A fresh tree for each case, so no settings file carries over from the previous
        // iteration.
        zktest::Sysroot root;
        if (c.settings == nullptr) {
        } else if (std::string(c.settings) == "<dir>") {
            root.makeDirectory("/etc/opt/zk/raspi.config");
        } else {
            root.write("/etc/opt/zk/raspi.config", c.settings);
        }
        const zklogger log;
        EXPECT_EQ(log._enabled, c.enabled) << (c.settings ? c.settings : "(no file)");
        EXPECT_EQ(log._out, &std::cout);
    }
}

// Each newly constructed zklogger reads the file again, so rewriting it between constructions
// flips the switch.
TEST(Logger, ChangeTakesEffectWithTheNextMessage) {
    zktest::Sysroot root;
    root.write("/etc/opt/zk/raspi.config", "debug=enable\n");
    EXPECT_TRUE(zklogger()._enabled);
    root.write("/etc/opt/zk/raspi.config", "debug=disable\n");
    EXPECT_FALSE(zklogger()._enabled);
}

// Records whether it was ever formatted.
struct Probe {
    bool* formatted;
};
// Sets the flag only when something actually streams the probe, which shows whether print
// formatted that argument.
std::ostream& operator<<(std::ostream& out, const Probe& probe) {
    *probe.formatted = true;
    return out << "probe";
}

// A disabled logger must skip formatting entirely, not format and then discard: nothing is written
// and the Probe flag stays false.
TEST(Logger, DisabledWritesAndFormatsNothing) {
    std::ostringstream out;
    const logger off{false, &out};
    bool formatted = false;
    zkdebug::print(off, "value % and %\n", 1, Probe{&formatted});
    zkdebug::print(off, "plain %\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(formatted);
}

// Runs print through an enabled logger that writes into a string, so each case compares the exact
// output.
template <typename... Args>
std::string printed(const char* format, const Args&... args) {
    std::ostringstream out;
    zkdebug::print(logger{true, &out}, format, args...);
    return out.str();
}

// % takes the next argument and %% prints one %, so %%% with 1 gives %1; missing arguments stop
// output at the unfilled placeholder and add an error line, extra ones add another line after the
// full text, bool prints as 1, and a string holding a NUL goes out whole.
TEST(Logger, Placeholders) {
    const std::string withZero("a\0b", 3);
    struct Case {
        std::string actual;
        std::string expected;
    } cases[] = {
        {printed("payload_size: % -> % % % %\n", 5u, 5, 0, 0, 0), "payload_size: 5 -> 5 0 0 0\n"},
        {printed("100%% done"), "100% done"},
        {printed("a % b"), "a \ninvalid format string: missing arguments\n"},
        {printed("a %"), "a \ninvalid format string: missing arguments\n"},
        {printed("subscribed\n", 7), "subscribed\n\nextra arguments provided to debug print\n"},
        {printed("x=%y", 3), "x=3y"},
        {printed("n=%", 5), "n=5"},
        {printed("% %% %", -1, "two"), "-1 % two"},
        {printed("%%%", 1), "%1"},
        {printed("%,%", true, std::numeric_limits<int64_t>::min()), "1,-9223372036854775808"},
        {printed("%", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {printed("[%]", withZero), "[a\0b]"s},
        {printed("% % %", 1, 2), "1 2 \ninvalid format string: missing arguments\n"},
        {printed(""), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

}  // namespace
