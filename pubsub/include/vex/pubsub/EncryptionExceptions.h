// Failures of the credential encryptors.
#pragma once

#include <stdexcept>
#include <string>

namespace vex {
namespace pubsub {

// A user id or password that cannot be stored (empty, or longer than 2000 bytes).
class InvalidUserDetailsException : public std::runtime_error {
public:
    explicit InvalidUserDetailsException(const std::string& message)
        : std::runtime_error(message) {}
};

// Input that cannot be converted or parsed.
class InvalidDataException : public std::runtime_error {
public:
    explicit InvalidDataException(const std::string& message) : std::runtime_error(message) {}
};

class DelimiterNotFoundException : public std::runtime_error {
public:
    explicit DelimiterNotFoundException(const std::string& message) : std::runtime_error(message) {}
};

class InvalidEncryptionTypeException : public std::runtime_error {
public:
    explicit InvalidEncryptionTypeException(const std::string& message)
        : std::runtime_error(message) {}
};

}  // namespace pubsub
}  // namespace vex
