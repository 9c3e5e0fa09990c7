// The tokens the hub's login has handed out. Shared by every service of the hub: the WebSocket
// service asks who owns the token of a connection handshake, the drive service the same for its
// sessions. Safe from any thread.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zkhub {

class TokenRegistry {
public:
    using Clock = std::chrono::system_clock;

    struct Issued {
        std::string user;
        std::string token;
        Clock::time_point expiry;  // whole seconds
    };

    // Thirty days: a board reports its token as expiring soon when less than two weeks are left,
    // so a shorter life would make every board set up against the hub say so at once.
    explicit TokenRegistry(std::chrono::seconds lifetime = std::chrono::hours(24 * 30));

    // A fresh random token for the user.
    Issued issue(const std::string& user);

    // The user of a token that was issued here and has not expired.
    std::optional<std::string> ownerOf(const std::string& token) const;

    void revoke(const std::string& token);

private:
    std::chrono::seconds _lifetime;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Issued> _tokens;
};

}  // namespace zkhub
