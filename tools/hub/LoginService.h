// The hub's login service: HTTPS on loopback, answering the login request of the publish/subscribe
// library with a token for good credentials and an "AUTHNZ.LOGIN_FAULT" message fault otherwise.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "HubCertificates.h"
#include "TokenRegistry.h"

namespace Poco {
class ThreadPool;
namespace Net {
class HTTPServer;
}
}  // namespace Poco

namespace zkhub {

class LoginService {
public:
    static constexpr const char* kPath = "/authnz/login";
    static constexpr std::size_t kMaxRequestBytes = 64 * 1024;

    // Binds 127.0.0.1:port (0: any free port) and starts serving on Poco's worker threads.
    LoginService(const HubCertificates& certificates, std::map<std::string, std::string> users,
                 TokenRegistry& tokens, int port);
    ~LoginService();
    LoginService(const LoginService&) = delete;
    LoginService& operator=(const LoginService&) = delete;

    int port() const { return _port; }
    std::string url() const;

    void stop();

private:
    int _port = 0;
    // Our own pool, joined in stop(): threads that end before the process does release their
    // OpenSSL state, which the shared default pool's threads never get to.
    std::unique_ptr<Poco::ThreadPool> _threads;
    std::unique_ptr<Poco::Net::HTTPServer> _server;
};

// The answer to one login request body: HTTP status and JSON body. Exposed for tests.
struct LoginAnswer {
    int status;
    std::string body;
};
LoginAnswer answerLogin(const std::string& requestBody,
                        const std::map<std::string, std::string>& users, TokenRegistry& tokens);

}  // namespace zkhub
