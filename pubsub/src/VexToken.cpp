// The service token.
#include "vex/pubsub/VexToken.h"

#include <utility>

namespace vex {
namespace pubsub {

// The expiry is set to the moment of construction, so a default token is no longer active by the
// time anyone asks.
VexToken::VexToken()
    : _sessionExpiry(std::chrono::time_point_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now())) {}

VexToken::VexToken(std::string user, std::string vexToken, Expiry sessionExpiry)
    : _user(std::move(user)), _vexToken(std::move(vexToken)), _sessionExpiry(sessionExpiry) {}

VexToken::~VexToken() = default;

bool VexToken::isActive() const {
    // The comparison is strict, so at the expiry instant itself the token no longer counts as
    // active.
    return std::chrono::system_clock::now() < _sessionExpiry;
}

bool VexToken::operator==(const VexToken& other) const {
    // Expiry is not compared, so a renewed token with the same user and token text equals the old
    // one.
    return _user == other._user && _vexToken == other._vexToken;
}

std::string VexToken::toString() const {
    return "vex::pubsub::VexToken(" + _user + "," + _vexToken + ")";
}

}  // namespace pubsub
}  // namespace vex
