// What a user logs in with; the login client turns the concrete kinds into their JSON objects.
#pragma once

#include <string>

namespace vex {
namespace pubsub {

class UserCredentials {
public:
    virtual ~UserCredentials() = default;
    virtual std::string getUser() const = 0;
    virtual std::string toString() const = 0;
};

}  // namespace pubsub
}  // namespace vex
