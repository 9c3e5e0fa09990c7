// The hub's login service on Poco's HTTPS server.
#include "LoginService.h"

#include <time.h>

#include <sstream>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>

#include "foundation/log/Logger.h"

namespace zkhub {
namespace {

const foundation::log::Channel kLog("zkhub::LoginService");

using Poco::JSON::Array;
using Poco::JSON::Object;

std::string text(const Object& object) {
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

// gmtime_r fills a local struct instead of a shared one. The 32-byte buffer holds the 20
// characters of the ISO 8601 UTC form.
std::string utcText(TokenRegistry::Clock::time_point when) {
    time_t seconds = TokenRegistry::Clock::to_time_t(when);
    struct tm broken {};
    gmtime_r(&seconds, &broken);
    char buffer[32];
    strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%SZ", &broken);
    return buffer;
}

Object::Ptr fault(const std::string& code, const std::string& message) {
    Object::Ptr fault = new Object;
    fault->set("faultCode", code);
    fault->set("message", message);
    return fault;
}

// The envelope every answer shares: top-level faults and one vexLoginResponse.
LoginAnswer envelope(int status, Array::Ptr topFaults, Object::Ptr loginResponse) {
    // A null topFaults becomes an empty array. messages holds a single vexLoginResponse, or stays
    // empty when loginResponse is null.
    Object root;
    root.set("faults", topFaults ? topFaults : Array::Ptr(new Array));
    Array::Ptr messages = new Array;
    if (loginResponse) {
        Object::Ptr message = new Object;
        message->set("vexLoginResponse", loginResponse);
        messages->add(message);
    }
    root.set("messages", messages);
    return {status, text(root)};
}

// A 400 with its fault in the top-level faults and an empty messages array.
LoginAnswer badRequest(const std::string& why) {
    Array::Ptr faults = new Array;
    faults->add(fault("AUTHNZ.BAD_REQUEST", why));
    return envelope(400, faults, nullptr);
}

// A 401 whose fault sits inside the vexLoginResponse's messageFaults. The same text answers an
// unknown user, a wrong password and an unknown token.
LoginAnswer loginFault() {
    Object::Ptr response = new Object;
    Array::Ptr faults = new Array;
    faults->add(fault("AUTHNZ.LOGIN_FAULT", "The user name or password is not correct."));
    response->set("messageFaults", faults);
    return envelope(401, nullptr, response);
}

// Throws invalid_argument, which answerLogin turns into a 400, for a null object, an absent key or
// a value that is not a string.
std::string stringMember(const Object::Ptr& object, const std::string& key) {
    if (!object || !object->has(key) || !object->get(key).isString()) {
        throw std::invalid_argument("missing text member \"" + key + "\"");
    }
    return object->getValue<std::string>(key);
}

// A null parent or a missing member both end as invalid_argument.
Object::Ptr objectMember(const Object::Ptr& object, const std::string& key) {
    Object::Ptr member = object ? object->getObject(key) : nullptr;
    if (!member) {
        throw std::invalid_argument("missing object member \"" + key + "\"");
    }
    return member;
}

// One handler per request, holding references to the factory's user map and the shared token
// registry.
class LoginHandler : public Poco::Net::HTTPRequestHandler {
public:
    LoginHandler(const std::map<std::string, std::string>& users, TokenRegistry& tokens)
        : _users(users), _tokens(tokens) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override {
        LoginAnswer answer = handle(request);
        response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
        response.setContentType("application/json");
        // The length is set before send() so the body goes out with a Content-Length header.
        response.setContentLength(static_cast<std::streamsize>(answer.body.size()));
        response.send() << answer.body;
    }

private:
    // The URI must equal kPath exactly, so a query string gets a 404. Only POST passes. The body
    // length is measured by reading, not taken from Content-Length.
    LoginAnswer handle(Poco::Net::HTTPServerRequest& request) {
        if (request.getURI() != LoginService::kPath) {
            return {404, text(*fault("AUTHNZ.NOT_FOUND", "No such resource"))};
        }
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_POST) {
            return {405, text(*fault("AUTHNZ.METHOD", "Only POST is served here"))};
        }
        // Read at most one byte past the limit, so an endless body costs nothing.
        std::string body(LoginService::kMaxRequestBytes + 1, '\0');
        // Reads up to limit + 1 bytes; gcount gives the number actually read. A body of exactly
        // the limit passes, and one more byte gives 413.
        request.stream().read(&body[0], static_cast<std::streamsize>(body.size()));
        body.resize(static_cast<std::size_t>(request.stream().gcount()));
        if (body.size() > LoginService::kMaxRequestBytes) {
            return {413, text(*fault("AUTHNZ.TOO_LARGE", "Request body too large"))};
        }
        return answerLogin(body, _users, _tokens);
    }

    const std::map<std::string, std::string>& _users;
    TokenRegistry& _tokens;
};

// Owns a copy of the user map for its lifetime, and each handler it creates refers to that copy.
class LoginHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    LoginHandlerFactory(std::map<std::string, std::string> users, TokenRegistry& tokens)
        : _users(std::move(users)), _tokens(tokens) {}

    Poco::Net::HTTPRequestHandler* createRequestHandler(
        const Poco::Net::HTTPServerRequest&) override {
        return new LoginHandler(_users, _tokens);
    }

private:
    const std::map<std::string, std::string> _users;
    TokenRegistry& _tokens;
};

}  // namespace

// Only the first message is read. The presence of "userPassword" selects a password login;
// otherwise "zkaToken" is required. JSON and shape errors are logged and answered with a 400. A
// successful password or token login both issue a fresh token in a 200 answer.
LoginAnswer answerLogin(const std::string& requestBody,
                        const std::map<std::string, std::string>& users, TokenRegistry& tokens) {
    std::string user;
    std::string password;
    bool tokenLogin = false;
    try {
        Poco::JSON::Parser parser;
        // If the root is not an object, extract throws a Poco exception, which is caught below
        // like other parse errors.
        Object::Ptr root = parser.parse(requestBody).extract<Object::Ptr>();
        Array::Ptr messages = root->getArray("messages");
        if (!messages || messages->size() == 0) {
            throw std::invalid_argument("missing array member \"messages\"");
        }
        Object::Ptr login = objectMember(messages->getObject(0), "vexLogin");
        Object::Ptr credentials = objectMember(login, "credentials");
        if (credentials->has("userPassword")) {
            Object::Ptr userPassword = objectMember(credentials, "userPassword");
            user = stringMember(userPassword, "user");
            password = stringMember(userPassword, "password");
        } else {
            // An account token is good when this hub issued it.
            password = stringMember(objectMember(credentials, "zkaToken"), "token");
            tokenLogin = true;
        }
    } catch (const Poco::Exception& e) {
        ZK_LOG_WARNING(kLog, "Refusing a malformed login request: " << e.displayText());
        return badRequest("Malformed login request: " + e.displayText());
    } catch (const std::exception& e) {
        ZK_LOG_WARNING(kLog, "Refusing a malformed login request: " << e.what());
        return badRequest(std::string("Malformed login request: ") + e.what());
    }

    // For a token login the token travels in `password`, and its owner becomes the user. An
    // unknown token is refused without a log line.
    if (tokenLogin) {
        auto owner = tokens.ownerOf(password);
        if (!owner) {
            return loginFault();
        }
        user = *owner;
    } else {
        auto known = users.find(user);
        // The password is compared as a plain string against the configured one.
        if (known == users.end() || known->second != password) {
            ZK_LOG_INFO(kLog, "Login refused for user " << user);
            return loginFault();
        }
    }

    TokenRegistry::Issued issued = tokens.issue(user);
    ZK_LOG_INFO(kLog, "Login of user " << user);
    Object::Ptr response = new Object;
    response->set("messageFaults", Array::Ptr(new Array));
    Object::Ptr tokenInfo = new Object;
    tokenInfo->set("vexToken", issued.token);
    tokenInfo->set("vexTokenExpirationDateTime", utcText(issued.expiry));
    response->set("vexTokenInfo", tokenInfo);
    Object::Ptr userInfo = new Object;
    userInfo->set("userid", issued.user);
    response->set("userInfo", userInfo);
    return envelope(200, nullptr, response);
}

LoginService::LoginService(const HubCertificates& certificates,
                           std::map<std::string, std::string> users, TokenRegistry& tokens,
                           int port) {
    // A TLS 1.2 server context with the hub's key and certificate that asks clients for no
    // certificate.
    Poco::Net::Context::Ptr context = new Poco::Net::Context(
        Poco::Net::Context::TLSV1_2_SERVER_USE, certificates.serverKeyPath(),
        certificates.serverCertificatePath(), "", Poco::Net::Context::VERIFY_NONE);
    // Bound without SO_REUSEPORT (Poco's address constructor sets it), so a second hub on a
    // taken port fails instead of silently sharing it.
    Poco::Net::SecureServerSocket socket(context);
    // The arguments after the address set reuse-address on and reuse-port off.
    socket.bind(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)), true,
                false);
    socket.listen(64);
    // With port 0 the system picks a free port; it is read back here so url() reports the real
    // one.
    _port = socket.address().port();
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    // A 10-second timeout with keep-alive off: each connection serves one request.
    params->setTimeout(Poco::Timespan(10, 0));
    params->setKeepAlive(false);
    // One to eight threads. The server runs on the pool, so the pool must outlive it, and stop()
    // ends the server before joining the pool.
    _threads = std::make_unique<Poco::ThreadPool>(1, 8);
    // The HTTPServer takes ownership of the factory created here.
    _server = std::make_unique<Poco::Net::HTTPServer>(
        new LoginHandlerFactory(std::move(users), tokens), *_threads, socket, params);
    _server->start();
}

LoginService::~LoginService() {
    stop();
}

std::string LoginService::url() const {
    return "https://127.0.0.1:" + std::to_string(_port) + kPath;
}

// Repeatable: both members are reset, so a second call, including the one from the destructor,
// does nothing. stopAll(true) also aborts open connections before the pool threads are joined.
void LoginService::stop() {
    if (_server) {
        _server->stopAll(true);
        _server.reset();
    }
    if (_threads) {
        _threads->joinAll();
        _threads.reset();
    }
}

}  // namespace zkhub
