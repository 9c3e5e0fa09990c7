// The library's failures. Callers choose by kind: retry the retriable ones, stop on the rest.
#pragma once

#include <stdexcept>
#include <string>

namespace vex {
namespace pubsub {

class VexClientException : public std::runtime_error {
public:
    explicit VexClientException(const std::string& message) : std::runtime_error(message) {}
};

// The service failed in a way that may pass: a server error, a garbled answer, a transient fault.
class VexClientRetriableException : public VexClientException {
public:
    VexClientRetriableException()
        : VexClientException("The operation to VEX failed and can be retried.") {}
    explicit VexClientRetriableException(const std::string& message)
        : VexClientException(message) {}
};

class VexClientUnrecoverableException : public VexClientException {
public:
    explicit VexClientUnrecoverableException(const std::string& message)
        : VexClientException(message) {}
};

class VexBadCredentialsException : public VexClientUnrecoverableException {
public:
    explicit VexBadCredentialsException(const std::string& message)
        : VexClientUnrecoverableException(message) {}
};

class VexTrustStoreAccessException : public VexClientUnrecoverableException {
public:
    explicit VexTrustStoreAccessException(const std::string& message)
        : VexClientUnrecoverableException(message) {}
};

}  // namespace pubsub
}  // namespace vex
