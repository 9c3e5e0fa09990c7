// HTTP(S) sessions on Poco with the platform trust store.
#include "vex/pubsub/PocoHttpUtils.h"

#include <cstdlib>
#include <istream>
#include <ostream>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/StreamCopier.h>

#include "foundation/certificates/TrustStore.h"
#include "foundation/log/Logger.h"
#include "vex/pubsub/VexClientException.h"

namespace vex {
namespace pubsub {
namespace {

const foundation::log::Channel kLog("vex::pubsub::PocoHttpUtils");

}  // namespace

// Uses OpenSSL cipher-string syntax: all ciphers except anonymous Diffie-Hellman, low-strength,
// export and MD5 ones, ordered by strength.
const std::string PocoHttpUtils::kCipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";

bool PocoHttpUtils::insecureConnectionsAllowed() {
    // Reads the environment on every call, and only the exact value "1" counts.
    const char* value = std::getenv("ALLOW_INSECURE_SSL_CONNECTION");
    return value != nullptr && std::string(value) == "1";
}

std::unique_ptr<Poco::Net::HTTPClientSession> PocoHttpUtils::createSession(const Poco::URI& uri) {
    // Any scheme other than wss and https, such as http or ws, gets a plain unencrypted session.
    if (uri.getScheme() != "wss" && uri.getScheme() != "https") {
        return std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
    }
    foundation::certificates::TrustStore trustStore;
    try {
        trustStore.addSystemCertificates(0, false);
    } catch (const foundation::certificates::TrustStoreException& e) {
        ZK_LOG_ERROR(kLog,
                     "PocoHttpUtils::createSession caught a TrustStoreException accessing "
                     "certifications: "
                         << e.what());
        // The trust-store error text goes only to the log; callers see just this exception type
        // and its fixed message.
        throw VexTrustStoreAccessException("The attempt to access the system trust store failed.");
    }
    // The switch turns verification off entirely; otherwise VERIFY_RELAXED checks the server
    // against the trust store attached below.
    auto verification = insecureConnectionsAllowed() ? Poco::Net::Context::VERIFY_NONE
                                                     : Poco::Net::Context::VERIFY_RELAXED;
    // Poco Context arguments: TLS 1.2 client use, no key, certificate or CA paths, verification
    // depth 9, and no default CAs. Trust therefore comes only from the attached system store.
    Poco::Net::Context::Ptr context = new Poco::Net::Context(
        Poco::Net::Context::TLSV1_2_CLIENT_USE, "", "", "", verification, 9, false, kCipherList);
    foundation::certificates::attachTrustStoreToPocoContext(trustStore, *context);
    return std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(), context);
}

std::pair<int, std::string> PocoHttpUtils::sendRequest(Poco::Net::HTTPRequest& request,
                                                       const Poco::URI& uri, const char* body,
                                                       std::size_t length) {
    // Builds a fresh session for every request, and for https or wss a fresh trust store and TLS
    // context too.
    auto session = createSession(uri);
    std::ostream& out = session->sendRequest(request);
    // The body is written only when there is one; for example, a request without a body passes
    // length 0.
    if (length > 0) {
        out.write(body, static_cast<std::streamsize>(length));
    }
    Poco::Net::HTTPResponse response;
    std::istream& in = session->receiveResponse(response);
    std::string responseBody;
    // The whole response body is read into memory before the function returns.
    Poco::StreamCopier::copyToString(in, responseBody);
    return {static_cast<int>(response.getStatus()), responseBody};
}

}  // namespace pubsub
}  // namespace vex
