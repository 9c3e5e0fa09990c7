// The diagnostic logger on Boost.Log: one synchronous sink on standard error, shared by all
// channels.
#include "foundation/log/Logger.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include <boost/core/null_deleter.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sources/logger.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/support/date_time.hpp>

namespace foundation {
namespace log {
namespace {

namespace blog = boost::log;

// Both markers are negative, so neither can collide with a Level value (0 to 3) stored in
// gThreshold.
constexpr int kUnread = -2;
constexpr int kOff = -1;

// kUnread until the first check, then kOff or the numeric lowest level shown.
std::atomic<int> gThreshold{kUnread};

// These keywords let the formatter name the attributes with their types; the names must match
// those added in Channel::write and the global "TimeStamp", or the fields print empty.
BOOST_LOG_ATTRIBUTE_KEYWORD(channelAttr, "Channel", std::string)
BOOST_LOG_ATTRIBUTE_KEYWORD(levelAttr, "Level", std::string)
BOOST_LOG_ATTRIBUTE_KEYWORD(timeAttr, "TimeStamp", boost::posix_time::ptime)

// The sink goes in on the first line actually written, so a quiet process never touches Boost.Log.
void installSink() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Backend = blog::sinks::text_ostream_backend;
        auto backend = boost::make_shared<Backend>();
        // std::clog is a static stream, so the null deleter keeps the sink from ever deleting it.
        backend->add_stream(boost::shared_ptr<std::ostream>(&std::clog, boost::null_deleter()));
        // Flushing after each record puts every line on standard error at once, even if the
        // process dies right after.
        backend->auto_flush(true);
        auto sink = boost::make_shared<blog::sinks::synchronous_sink<Backend>>(backend);
        sink->set_formatter(blog::expressions::stream
                            << blog::expressions::format_date_time(timeAttr, "%Y-%m-%d %H:%M:%S.%f")
                            << " [" << levelAttr << "] " << channelAttr << ": "
                            << blog::expressions::smessage);
        blog::core::get()->add_sink(sink);
        blog::core::get()->add_global_attribute("TimeStamp", blog::attributes::local_clock());
    });
}

int readThreshold() {
    const char* text = std::getenv("ZK_LOG");
    // An unset ZK_LOG is parsed as empty text, which parseThreshold does not know, so it means
    // off.
    auto parsed = parseThreshold(text == nullptr ? "" : text);
    // For example, ZK_LOG=warning gives 2; "off", "" or "Warning" give kOff.
    return parsed ? static_cast<int>(*parsed) : kOff;
}

}  // namespace

const char* levelName(Level level) {
    switch (level) {
        case Level::debug:
            return "debug";
        case Level::info:
            return "info";
        case Level::warning:
            return "warning";
        case Level::error:
            return "error";
    }
    // Reached only for a value outside the four enumerators, such as an integer cast to Level.
    return "unknown";
}

std::optional<Level> parseThreshold(const std::string& text) {
    // The match is exact and case-sensitive: " debug" or "DEBUG" gives nullopt, which callers
    // treat as off.
    for (Level level : {Level::debug, Level::info, Level::warning, Level::error}) {
        if (text == levelName(level)) {
            return level;
        }
    }
    return std::nullopt;
}

void setThreshold(std::optional<Level> threshold) {
    gThreshold.store(threshold ? static_cast<int>(*threshold) : kOff);
}

bool isEnabled(Level level) {
    int threshold = gThreshold.load(std::memory_order_relaxed);
    if (threshold == kUnread) {
        int fromEnvironment = readThreshold();
        // Another thread or an explicit setThreshold may have won; keep what it stored.
        gThreshold.compare_exchange_strong(threshold, fromEnvironment);
        // Reloaded so this call uses whatever value ended up stored, not necessarily the one just
        // read from the environment.
        threshold = gThreshold.load();
    }
    // With threshold 1 (info), debug (0) is dropped and info, warning and error are shown.
    return threshold != kOff && static_cast<int>(level) >= threshold;
}

void Channel::write(Level level, const std::string& text) const {
    if (!isEnabled(level)) {
        return;
    }
    // The sink is installed only once a line has passed the level check.
    installSink();
    // A fresh source per line carries this channel's name and the level as constant attributes, so
    // Channel itself keeps nothing but its name.
    blog::sources::logger logger;
    logger.add_attribute("Channel", blog::attributes::constant<std::string>(_name));
    logger.add_attribute("Level", blog::attributes::constant<std::string>(levelName(level)));
    BOOST_LOG(logger) << text;
}

}  // namespace log
}  // namespace foundation
