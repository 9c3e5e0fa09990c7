// Exchanges user credentials for a service token at the login service over HTTPS.
#pragma once

#include <memory>
#include <string>

#include "vex/pubsub/UserCredentials.h"
#include "vex/pubsub/VexToken.h"

namespace vex {
namespace pubsub {

class AuthNzClientImpl;

class AuthNzClient {
public:
    // Throws VexClientUnrecoverableException for a URL that does not parse.
    explicit AuthNzClient(const std::string& url);
    virtual ~AuthNzClient();
    AuthNzClient(const AuthNzClient&) = delete;
    AuthNzClient& operator=(const AuthNzClient&) = delete;

    // Throws VexBadCredentialsException when the service rejects the credentials,
    // VexClientRetriableException for server errors and garbled answers (worth another try),
    // VexTrustStoreAccessException, and network or TLS errors as they come.
    VexToken login(const UserCredentials& credentials);

private:
    std::unique_ptr<AuthNzClientImpl> _impl;
};

}  // namespace pubsub
}  // namespace vex
