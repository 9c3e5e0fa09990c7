// A way of storing a user id and password so that only this board can read them back.
#pragma once

#include <string>
#include <utility>

namespace vex {
namespace pubsub {

class Encryption {
public:
    // The stored form: upper-case hexadecimal text on one line.
    virtual std::string encrypt(std::string user, std::string password) = 0;
    // The user id and password of a stored form.
    virtual std::pair<std::string, std::string> decrypt(std::string data) = 0;
    virtual ~Encryption() = default;
};

}  // namespace pubsub
}  // namespace vex
