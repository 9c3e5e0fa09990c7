// The service token a login yields: the user it belongs to, the token text and when it expires.
// The configuration library saves it; the client presents it in every connection handshake.
#pragma once

#include <chrono>
#include <string>

namespace vex {
namespace pubsub {

class VexToken {
public:
    using Expiry = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

    // Empty user and token, expiring now: not active, so the client logs in first.
    VexToken();
    VexToken(std::string user, std::string vexToken, Expiry sessionExpiry);
    virtual ~VexToken();

    VexToken(const VexToken&) = default;
    VexToken(VexToken&&) = default;
    VexToken& operator=(const VexToken&) = default;
    VexToken& operator=(VexToken&&) = default;

    const std::string& getUser() const { return _user; }
    const std::string& getVexToken() const { return _vexToken; }
    Expiry getSessionExpiry() const { return _sessionExpiry; }

    // True while the system clock is strictly before the expiry.
    bool isActive() const;

    // User and token only: a refreshed expiry does not make it another token.
    bool operator==(const VexToken& other) const;
    bool operator!=(const VexToken& other) const { return !(*this == other); }

    std::string toString() const;

private:
    std::string _user;
    std::string _vexToken;
    Expiry _sessionExpiry;
};

}  // namespace pubsub
}  // namespace vex
