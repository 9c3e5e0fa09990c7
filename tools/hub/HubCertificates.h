// The hub's own TLS identity: a private CA and a server certificate for 127.0.0.1 and localhost,
// kept in the hub's directory and reused across runs, so clients trust the hub through
// SSL_CERT_FILE=DIR/ca.pem instead of switching verification off. Every TLS service of the hub
// (login, WebSocket, drive) serves the same certificate.
#pragma once

#include <stdexcept>
#include <string>

namespace zkhub {

class CertificateError : public std::runtime_error {
public:
    explicit CertificateError(const std::string& message) : std::runtime_error(message) {}
};

class HubCertificates {
public:
    static constexpr const char* kCaFile = "ca.pem";
    static constexpr const char* kCaKeyFile = "ca-key.pem";
    static constexpr const char* kServerFile = "server.pem";
    static constexpr const char* kServerKeyFile = "server-key.pem";

    // Loads the files of `directory` (creating it if needed). A CA that loads is kept; a server
    // certificate is made anew when it is missing, unreadable, expired or not signed by the CA.
    static HubCertificates ensure(const std::string& directory);

    const std::string& caPath() const { return _caPath; }
    const std::string& serverCertificatePath() const { return _serverCertificatePath; }
    const std::string& serverKeyPath() const { return _serverKeyPath; }

private:
    std::string _caPath;
    std::string _serverCertificatePath;
    std::string _serverKeyPath;
};

}  // namespace zkhub
