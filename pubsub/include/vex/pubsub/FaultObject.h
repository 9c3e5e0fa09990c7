// One fault that the publish/subscribe service attached to a message: its code and its text.
#pragma once

#include <string>

namespace vex {
namespace pubsub {

class FaultObject {
public:
    FaultObject() = default;
    FaultObject(std::string faultCode, std::string message)
        : _faultCode(std::move(faultCode)), _message(std::move(message)) {}

    const std::string& getFaultCode() const { return _faultCode; }
    const std::string& getMessage() const { return _message; }

    bool operator==(const FaultObject& other) const {
        return _faultCode == other._faultCode && _message == other._message;
    }
    bool operator!=(const FaultObject& other) const { return !(*this == other); }

private:
    std::string _faultCode;
    std::string _message;
};

}  // namespace pubsub
}  // namespace vex
