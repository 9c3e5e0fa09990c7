// A credential file of the device that could not be created, opened or read.
#pragma once

#include <stdexcept>
#include <string>

namespace vex {
namespace pubsub {

class FileNotFoundException : public std::runtime_error {
public:
    explicit FileNotFoundException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pubsub
}  // namespace vex
