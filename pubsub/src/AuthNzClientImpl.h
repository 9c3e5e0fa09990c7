// The login exchange: request body, status and fault checks, token extraction.
#pragma once

#include <string>

#include <Poco/JSON/Object.h>
#include <Poco/URI.h>

#include "vex/pubsub/UserCredentials.h"
#include "vex/pubsub/VexToken.h"

namespace vex {
namespace pubsub {

class AuthNzClientImpl {
public:
    static const std::string kProtocolVersion;      // "1.0.3"
    static const std::string kBadCredentialsFault;  // "AUTHNZ.LOGIN_FAULT"

    explicit AuthNzClientImpl(const std::string& url);

    VexToken login(const UserCredentials& credentials);

    // The request body, compact JSON with sorted keys.
    static std::string loginRequestBody(const UserCredentials& credentials);
    // Reads the token out of a login answer; the checks of login() after the status.
    static VexToken tokenFromResponse(const std::string& body);

private:
    Poco::URI _uri;
};

}  // namespace pubsub
}  // namespace vex
