// Diagnostic logger of the platform: one named channel per class ("vex::pubsub::ClientImpl"), four
// levels, written to standard error. Quiet unless the environment variable ZK_LOG names the lowest
// level to show: "debug", "info", "warning" or "error" (unset, empty or "off": nothing is written).
// The ZK_LOG_* macros test the level before building the text, so a dropped line costs one load.
#pragma once

#include <optional>
#include <sstream>
#include <string>

namespace foundation {
namespace log {

enum class Level { debug = 0, info = 1, warning = 2, error = 3 };

const char* levelName(Level level);

// Parses a ZK_LOG value; nullopt means "off" (also for text it does not know).
std::optional<Level> parseThreshold(const std::string& text);

// The threshold is read from ZK_LOG on first use; programs and tests may replace it later.
void setThreshold(std::optional<Level> threshold);
bool isEnabled(Level level);

class Channel {
public:
    explicit Channel(std::string name) : _name(std::move(name)) {}

    const std::string& name() const { return _name; }
    bool enabled(Level level) const { return isEnabled(level); }

    // Writes one line if the level is enabled; callers normally go through the macros instead.
    void write(Level level, const std::string& text) const;

private:
    std::string _name;
};

}  // namespace log
}  // namespace foundation

#define ZK_LOG(channel, level, expression)                \
    do {                                                  \
        if ((channel).enabled(level)) {                   \
            std::ostringstream zkLogStream_;              \
            zkLogStream_ << expression;                   \
            (channel).write((level), zkLogStream_.str()); \
        }                                                 \
    } while (0)

#define ZK_LOG_DEBUG(channel, expression) \
    ZK_LOG(channel, ::foundation::log::Level::debug, expression)
#define ZK_LOG_INFO(channel, expression) ZK_LOG(channel, ::foundation::log::Level::info, expression)
#define ZK_LOG_WARNING(channel, expression) \
    ZK_LOG(channel, ::foundation::log::Level::warning, expression)
#define ZK_LOG_ERROR(channel, expression) \
    ZK_LOG(channel, ::foundation::log::Level::error, expression)
