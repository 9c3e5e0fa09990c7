// Login at the AuthNZ service.
#include "vex/pubsub/AuthNzClient.h"

#include <time.h>

#include <sstream>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPMessage.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/UUIDGenerator.h>

#include "AuthNzClientImpl.h"
#include "foundation/log/Logger.h"
#include "vex/pubsub/MessageToFromJson.h"
#include "vex/pubsub/PocoHttpUtils.h"
#include "vex/pubsub/VexClientException.h"

namespace vex {
namespace pubsub {
namespace {

// The log channel for every message in this file.
const foundation::log::Channel kLog("vex::pubsub::AuthNzClientImpl");

// Each call yields a new random UUID text, so the login envelope and its inner vexLogin object
// carry different ids.
std::string newUuid() {
    return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
}

// Used for arrays and objects; a member that holds another type also fails in extract rather than
// converting.
template <typename T>
T member(const Poco::JSON::Object::Ptr& object, const std::string& key) {
    // A missing member is an empty value, and extracting it fails with the JSON library's error.
    return object->get(key).extract<T>();
}

// Converts any scalar to text, so a numeric userid comes back as its decimal digits; a missing
// member fails with the JSON library's error.
std::string memberText(const Poco::JSON::Object::Ptr& object, const std::string& key) {
    return object->get(key).convert<std::string>();
}

// Any parse failure, including a top-level value that is not an object (extract fails), is logged
// with the body and turned into a retriable exception, because a garbled answer may pass.
Poco::JSON::Object::Ptr parseJsonString(const std::string& body) {
    try {
        Poco::JSON::Parser parser;
        return parser.parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const std::exception& e) {
        std::string detail = e.what();
        // Poco's displayText carries the detail of the parse error, which what() may leave out.
        if (auto* poco = dynamic_cast<const Poco::Exception*>(&e)) {
            detail = poco->displayText();
        }
        ZK_LOG_ERROR(kLog,
                     "AuthNzClientImpl.parseJsonString caught exception trying to parse "
                     "string as JSON: "
                         << body << " e.what() is: " << detail);
        throw VexClientRetriableException("Response from AuthNzClientImpl was not valid JSON.");
    }
}

// The expiry is whole seconds of UTC, whatever the board's time zone.
VexToken::Expiry parseExpiry(const std::string& text) {
    // Zero-initialised so the fields strptime does not set are defined before timegm reads them.
    struct tm broken {};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &broken);
    // Rejects a failed match and any trailing text: "2030-01-02T03:04:05.123Z" stops at the ".",
    // so it throws.
    if (end == nullptr || *end != '\0') {
        ZK_LOG_ERROR(kLog, "AuthNzClientImpl could not read the token expiry: " << text);
        throw VexClientRetriableException(
            "Response from AuthNzClientImpl had an unreadable token expiry.");
    }
    // timegm reads the fields as UTC: "1970-01-01T00:01:00Z" gives 60 seconds, an expiry of one
    // minute past the epoch.
    return VexToken::Expiry(std::chrono::seconds(timegm(&broken)));
}

}  // namespace

// Sent both in the envelope and in the inner vexLogin object.
const std::string AuthNzClientImpl::kProtocolVersion = "1.0.3";
// The only message-level fault code that becomes VexBadCredentialsException; every other fault is
// retriable.
const std::string AuthNzClientImpl::kBadCredentialsFault = "AUTHNZ.LOGIN_FAULT";

// A malformed url is unrecoverable, since retrying with the same url cannot succeed.
AuthNzClientImpl::AuthNzClientImpl(const std::string& url) {
    try {
        _uri = Poco::URI(url);
    } catch (const Poco::Exception& e) {
        ZK_LOG_ERROR(kLog, "AuthNzClientImpl constructor was provided a malformed url: "
                               << url << " e.what() = " << e.displayText());
        throw VexClientUnrecoverableException(
            "Invalid url provided for AuthNzClientImpl constructor.");
    } catch (...) {
        ZK_LOG_ERROR(kLog,
                     "AuthNzClientImpl constructor caught an unknown exeption, and was unable "
                     "to create a Poco::URI from: "
                         << url);
        throw VexClientUnrecoverableException(
            "Invalid url provided for AuthNzClientImpl constructor.");
    }
}

// Builds {UUID, messages:[{vexLogin:{UUID, credentials, loginContext "pubSub", version}}], token
// "", version}; the token is empty because a login comes before any token exists.
std::string AuthNzClientImpl::loginRequestBody(const UserCredentials& credentials) {
    Poco::JSON::Object::Ptr vexLogin = new Poco::JSON::Object;
    vexLogin->set("UUID", newUuid());
    vexLogin->set("credentials", MessageToFromJson::toJson(credentials));
    vexLogin->set("loginContext", "pubSub");
    vexLogin->set("version", kProtocolVersion);
    Poco::JSON::Object::Ptr message = new Poco::JSON::Object;
    message->set("vexLogin", vexLogin);
    Poco::JSON::Array::Ptr messages = new Poco::JSON::Array;
    messages->add(message);
    Poco::JSON::Object root;
    root.set("UUID", newUuid());
    root.set("messages", messages);
    root.set("token", "");
    root.set("version", kProtocolVersion);
    std::ostringstream out;
    root.stringify(out);
    return out.str();
}

// Top-level faults are checked first and are always retriable; only then are the first message's
// faults read. In both arrays only the first fault is logged and examined. Missing members throw
// the JSON library's exceptions unconverted.
VexToken AuthNzClientImpl::tokenFromResponse(const std::string& body) {
    Poco::JSON::Object::Ptr root = parseJsonString(body);

    auto faults = member<Poco::JSON::Array::Ptr>(root, "faults");
    if (faults->size() > 0) {
        auto fault = faults->get(0).extract<Poco::JSON::Object::Ptr>();
        std::string message = memberText(fault, "message");
        std::string faultCode = memberText(fault, "faultCode");
        ZK_LOG_ERROR(kLog,
                     "AuthNzClientImpl.checkTopLevelFaults() received a nonempty faults "
                     "array with message = "
                         << message << " and faultCode = " << faultCode);
        throw VexClientRetriableException();
    }

    // Only the first message is read; an empty array makes extract fail.
    auto messages = member<Poco::JSON::Array::Ptr>(root, "messages");
    auto response = member<Poco::JSON::Object::Ptr>(
        messages->get(0).extract<Poco::JSON::Object::Ptr>(), "vexLoginResponse");
    auto messageFaults = member<Poco::JSON::Array::Ptr>(response, "messageFaults");
    if (messageFaults->size() > 0) {
        auto fault = messageFaults->get(0).extract<Poco::JSON::Object::Ptr>();
        std::string message = memberText(fault, "message");
        std::string faultCode = memberText(fault, "faultCode");
        ZK_LOG_ERROR(kLog,
                     "vex::pubsub::AuthNzClientImpl::checkMessageLevelFaults() received a "
                     "nonempty messageFaults array with message = "
                         << message << " and faultCode = " << faultCode);
        if (faultCode == kBadCredentialsFault) {
            throw VexBadCredentialsException("The provided credentials are invalid.");
        }
        throw VexClientRetriableException();
    }

    auto tokenInfo = member<Poco::JSON::Object::Ptr>(response, "vexTokenInfo");
    auto userInfo = member<Poco::JSON::Object::Ptr>(response, "userInfo");
    // The user comes from userInfo, the token and expiry from vexTokenInfo; an unreadable expiry
    // throws a retriable exception.
    return VexToken(memberText(userInfo, "userid"), memberText(tokenInfo, "vexToken"),
                    parseExpiry(memberText(tokenInfo, "vexTokenExpirationDateTime")));
}

VexToken AuthNzClientImpl::login(const UserCredentials& credentials) {
    std::string body = loginRequestBody(credentials);
    std::string path = _uri.getPath().empty() ? "/" : _uri.getPath();
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, path,
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentType("application/json");
    // Matches the length handed to sendRequest, so the server reads exactly the body.
    request.setContentLength(static_cast<std::streamsize>(body.size()));

    ZK_LOG_DEBUG(kLog, "AuthNzClientImpl.login() sending request to AuthNZ with body: " << body);
    auto [status, responseBody] =
        PocoHttpUtils::sendRequest(request, _uri, body.data(), body.size());
    ZK_LOG_DEBUG(kLog, "AuthNzClientImpl.login() received response from AuthNz with status: "
                           << status << " and body: " << responseBody);

    // Only 5xx is rejected here; any other status goes on to parsing, so a 4xx with a JSON fault
    // body still yields its specific exception, and a non-JSON body becomes retriable in
    // parseJsonString.
    if (status >= 500) {
        ZK_LOG_ERROR(kLog, "AuthNzClientImpl.checkStatus received a server error with status code: "
                               << status);
        throw VexClientRetriableException("Received status code: " + std::to_string(status));
    }
    return tokenFromResponse(responseBody);
}

// The URL is checked at construction, so a bad one throws before any login.
AuthNzClient::AuthNzClient(const std::string& url)
    : _impl(std::make_unique<AuthNzClientImpl>(url)) {}

AuthNzClient::~AuthNzClient() = default;

// Exceptions from the request and the response parsing reach the caller unchanged.
VexToken AuthNzClient::login(const UserCredentials& credentials) {
    return _impl->login(credentials);
}

}  // namespace pubsub
}  // namespace vex
