// The diagnostic logger: quiet by default, ZK_LOG picks the lowest level shown, and a dropped line
// is never formatted.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/log/Logger.h"
#include "zktest/process.h"
#include "zktest/temp_dir.h"

namespace foundation {
namespace log {
namespace {

// Counts how often the logger turned it into text.
struct Expensive {
    // Points at the test's counter, which operator<< raises each time it runs.
    int* formatted;
};
// Counts evaluations of the streamed expression, showing whether a log macro built its message.
std::ostream& operator<<(std::ostream& out, const Expensive& value) {
    ++*value.formatted;
    return out << "expensive";
}

TEST(Logger, ThresholdNames) {
    EXPECT_EQ(parseThreshold("debug"), Level::debug);
    EXPECT_EQ(parseThreshold("info"), Level::info);
    EXPECT_EQ(parseThreshold("warning"), Level::warning);
    EXPECT_EQ(parseThreshold("error"), Level::error);
    // Only the four exact lowercase names parse; empty text, "off", capitals, short forms and
    // digits give nullopt.
    for (const char* off : {"", "off", "DEBUG", "warn", "2"}) {
        EXPECT_EQ(parseThreshold(off), std::nullopt) << off;
    }
}

TEST(Logger, DroppedLinesAreNeverFormatted) {
    const Channel channel("vex::pubsub::Test");
    int formatted = 0;
    // nullopt drops every level, even errors.
    setThreshold(std::nullopt);
    ZK_LOG_ERROR(channel, "value " << Expensive{&formatted});
    setThreshold(Level::warning);
    // At warning, debug and info are dropped, and the counter shows their messages were never
    // built.
    ZK_LOG_DEBUG(channel, "value " << Expensive{&formatted});
    ZK_LOG_INFO(channel, "value " << Expensive{&formatted});
    EXPECT_EQ(formatted, 0);

    testing::internal::CaptureStderr();
    ZK_LOG_WARNING(channel, "value " << Expensive{&formatted});
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(formatted, 1);
    // An emitted line reads "[level] channel: message" on stderr.
    EXPECT_NE(written.find("[warning] vex::pubsub::Test: value expensive"), std::string::npos)
        << written;
    // Back to nullopt so later tests start quiet.
    setThreshold(std::nullopt);
}

// Run only as the child of the next test, with ZK_LOG set by it.
TEST(Logger, DISABLED_WritesAtEachLevel) {
    const Channel channel("zk::LoggerChild");
    ZK_LOG_DEBUG(channel, "line at debug");
    ZK_LOG_INFO(channel, "line at info");
    ZK_LOG_WARNING(channel, "line at warning");
    ZK_LOG_ERROR(channel, "line at error");
}

TEST(Logger, EnvironmentChoosesTheLowestLevelShown) {
    zktest::TempDir dir;
    // Unset, empty and unknown values show nothing; warning shows warning and error; debug shows
    // all four.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {zktest::kUnsetVariable, {}},
        {"", {}},
        {"nonsense", {}},
        {"warning", {"warning", "error"}},
        {"debug", {"debug", "info", "warning", "error"}},
    };
    for (const auto& [value, shown] : cases) {
        // Each case reruns this executable as a child, with ZK_LOG set (or unset through
        // kUnsetVariable) and its stderr written to a file.
        zktest::ChildProcess::Options options;
        options.environment["ZK_LOG"] = value;
        options.stderrPath = dir.file("stderr");
        // /proc/self/exe is the running test binary on Linux, and the flag lets it run the
        // disabled test above.
        auto child =
            zktest::ChildProcess::start({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                         "--gtest_filter=Logger.DISABLED_WritesAtEachLevel"},
                                        options);
        ASSERT_EQ(child.wait(std::chrono::seconds(60)), 0);
        std::string written = zktest::readFile(dir.file("stderr"));
        for (const char* level : {"debug", "info", "warning", "error"}) {
            // Comparing the strings in shown with a const char* compares by content.
            bool expected = std::find(shown.begin(), shown.end(), level) != shown.end();
            EXPECT_EQ(
                written.find(std::string("zk::LoggerChild: line at ") + level) != std::string::npos,
                expected)
                << "ZK_LOG=" << value << " level " << level << "\n"
                << written;
        }
    }
}

}  // namespace
}  // namespace log
}  // namespace foundation
