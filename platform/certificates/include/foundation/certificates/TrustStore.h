// The CA certificates a TLS client trusts, from OpenSSL's system locations: the file named by
// SSL_CERT_FILE (default <openssl dir>/cert.pem) and the hashed directories of SSL_CERT_DIR
// (default <openssl dir>/certs), so a test or a user can trust a private CA without touching the
// system. Files are read at once; directories are searched by OpenSSL when a chain needs them,
// as OpenSSL itself does, because reading a full system directory costs more than a handshake.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Poco {
namespace Net {
class Context;
}
}  // namespace Poco

namespace foundation {
namespace certificates {

class TrustStoreException : public std::runtime_error {
public:
    explicit TrustStoreException(const std::string& message) : std::runtime_error(message) {}
};

class TrustStore {
public:
    TrustStore() = default;

    // Adds the system CA certificates. `usage` and `includeUserStore` are accepted for callers
    // written against stores with several purposes; only server-authentication CAs exist here.
    // A default location that is missing is skipped; a file that SSL_CERT_FILE names explicitly
    // and cannot read, or a certificate file that does not parse, throws TrustStoreException.
    void addSystemCertificates(int usage = 0, bool includeUserStore = false);

    // Adds every certificate of one PEM file; throws TrustStoreException when it has none.
    void addCertificatesFromFile(const std::string& path);

    // Adds a hashed certificate directory (names like 5f618aec.0), searched during verification.
    void addDirectory(const std::string& directory);

    std::size_t certificateCount() const { return _certificates.size(); }
    const std::vector<std::string>& directories() const { return _directories; }

    // Puts the certificates and the directories into the context's verification store.
    void attachTo(SSL_CTX* context) const;

private:
    std::vector<std::shared_ptr<X509>> _certificates;
    std::vector<std::string> _directories;
};

void attachTrustStoreToSSLCTX(const TrustStore& store, SSL_CTX* context);
void attachTrustStoreToPocoContext(const TrustStore& store, Poco::Net::Context& context);

}  // namespace certificates
}  // namespace foundation
