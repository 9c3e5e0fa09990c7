// A user and the account token of their Zemrak account, used by the login and the cloud drive.
#pragma once

#include <string>

#include "vex/pubsub/UserCredentials.h"

namespace vex {
namespace pubsub {

class ZkaTokenCredentials : public UserCredentials {
public:
    ZkaTokenCredentials(std::string user, std::string zkaToken)
        : _user(std::move(user)), _zkaToken(std::move(zkaToken)) {}

    std::string getUser() const override { return _user; }
    std::string toString() const override {
        return "vex::pubsub::ZkaTokenCredentials(" + _user + "," + _zkaToken + ")";
    }
    const std::string& getZkaToken() const { return _zkaToken; }

    bool operator==(const ZkaTokenCredentials& other) const {
        return _user == other._user && _zkaToken == other._zkaToken;
    }
    bool operator!=(const ZkaTokenCredentials& other) const { return !(*this == other); }

private:
    std::string _user;
    std::string _zkaToken;
};

}  // namespace pubsub
}  // namespace vex
