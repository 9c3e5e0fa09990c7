// Tokens handed out by the hub's login.
#include "TokenRegistry.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace zkhub {
namespace {

// The 24 random bytes from OpenSSL's generator become 48 lowercase hex characters, two per byte
// with the high half first, so byte 0x3c gives "3c". If the generator fails, this throws instead
// of handing out a token.
std::string randomToken() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        throw std::runtime_error("no random bytes for a token");
    }
    static const char* const kDigits = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 0xF];
    }
    return token;
}

}  // namespace

TokenRegistry::TokenRegistry(std::chrono::seconds lifetime) : _lifetime(lifetime) {}

TokenRegistry::Issued TokenRegistry::issue(const std::string& user) {
    // The current time is cut down to whole seconds before the lifetime is added, which is why
    // expiries hold whole seconds. The token is made before the lock is taken.
    Issued issued{user, randomToken(),
                  std::chrono::time_point_cast<std::chrono::seconds>(Clock::now()) + _lifetime};
    std::lock_guard<std::mutex> lock(_mutex);
    // Expired tokens go when new ones come, so a long-running hub does not collect them.
    for (auto it = _tokens.begin(); it != _tokens.end();) {
        // A token whose expiry equals the current time counts as expired here, the same rule
        // ownerOf applies.
        it = it->second.expiry <= Clock::now() ? _tokens.erase(it) : std::next(it);
    }
    _tokens[issued.token] = issued;
    return issued;
}

// Unknown and expired tokens both give nothing. An expired entry stays in the map until a later
// issue sweeps it or revoke erases it.
std::optional<std::string> TokenRegistry::ownerOf(const std::string& token) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _tokens.find(token);
    if (found == _tokens.end() || found->second.expiry <= Clock::now()) {
        return std::nullopt;
    }
    return found->second.user;
}

void TokenRegistry::revoke(const std::string& token) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Revoking a token that is not in the map does nothing.
    _tokens.erase(token);
}

}  // namespace zkhub
