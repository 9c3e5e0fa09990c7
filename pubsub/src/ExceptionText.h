// The text of an exception carried by pointer, for log lines of the library's threads.
#pragma once

#include <exception>
#include <string>

namespace vex {
namespace pubsub {

inline std::string describeException(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

}  // namespace pubsub
}  // namespace vex
