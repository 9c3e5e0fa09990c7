// HTTP(S) plumbing shared by the login and cloud drive clients: sessions that verify the server
// against the system trust store, and one-shot requests.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/URI.h>

namespace vex {
namespace pubsub {

class PocoHttpUtils {
public:
    static const std::string kCipherList;

    // Plain HTTP unless the scheme is "https" or "wss". A TLS session speaks TLS 1.2 or later,
    // trusts the system CA certificates only, and verifies the server unless the environment
    // variable ALLOW_INSECURE_SSL_CONNECTION is exactly "1". Throws VexTrustStoreAccessException
    // when the trust store cannot be read.
    static std::unique_ptr<Poco::Net::HTTPClientSession> createSession(const Poco::URI& uri);

    // Sends the request with exactly `length` bytes of body and returns the status and the whole
    // response body. Network and TLS errors propagate as Poco exceptions.
    static std::pair<int, std::string> sendRequest(Poco::Net::HTTPRequest& request,
                                                   const Poco::URI& uri, const char* body,
                                                   std::size_t length);

    // True when ALLOW_INSECURE_SSL_CONNECTION is exactly "1".
    static bool insecureConnectionsAllowed();
};

}  // namespace pubsub
}  // namespace vex
