// A user name and password for the login service.
#pragma once

#include <string>

#include "vex/pubsub/UserCredentials.h"

namespace vex {
namespace pubsub {

// Handed to the client through the UserCredentials base; the login request turns it into JSON
// through MessageToFromJson.
class UserPasswordCredentials : public UserCredentials {
public:
    UserPasswordCredentials(std::string user, std::string password)
        : _user(std::move(user)), _password(std::move(password)) {}

    std::string getUser() const override { return _user; }
    std::string toString() const override {
        return "vex::pubsub::UserPasswordCredentials(" + _user + "," + _password + ")";
    }
    const std::string& getPassword() const { return _password; }

    // Both fields must match, so two objects for the same user with different passwords are
    // unequal.
    bool operator==(const UserPasswordCredentials& other) const {
        return _user == other._user && _password == other._password;
    }
    bool operator!=(const UserPasswordCredentials& other) const { return !(*this == other); }

private:
    std::string _user;
    std::string _password;
};

}  // namespace pubsub
}  // namespace vex
