// Making and reusing the hub's CA and server certificate with OpenSSL.
#include "HubCertificates.h"

#include <sys/stat.h>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include <boost/filesystem.hpp>

namespace zkhub {
namespace {

// One deleter whose overloads cover each OpenSSL type held here, so every unique_ptr alias can
// share it.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

constexpr long kCaDays = 3650;
constexpr long kServerDays = 825;

// Reads only the oldest queued OpenSSL error, then clears the queue so a later failure does not
// report this stale reason. The message is "what: reason", or just "what" when nothing was queued.
[[noreturn]] void fail(const std::string& what) {
    unsigned long code = ERR_get_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    ERR_clear_error();
    throw CertificateError(what + (reason != nullptr ? std::string(": ") + reason : ""));
}

// The key is an EC key on the P-256 curve, used for both the CA and the server.
Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) {
        fail("cannot generate a key");
    }
    return key;
}

// A missing or unparsable file gives an empty Key instead of an exception, and the error queue is
// cleared, because on a first run the files do not exist yet.
Key readKey(const std::string& path) {
    Bio bio(BIO_new_file(path.c_str(), "r"));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    return key;
}

Certificate readCertificate(const std::string& path) {
    Bio bio(BIO_new_file(path.c_str(), "r"));
    Certificate certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)
                                : nullptr);
    ERR_clear_error();
    return certificate;
}

// Keys are written owner-only before any byte of them lands in the file.
void writeKey(const std::string& path, EVP_PKEY* key) {
    // While the file is created, the umask 077 strips group and other permissions. It is restored
    // right after the open. The chmod after writing also covers a file that already existed, which
    // a umask does not affect.
    mode_t previous = ::umask(077);
    Bio bio(BIO_new_file(path.c_str(), "w"));
    ::umask(previous);
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("cannot write " + path);
    }
    ::chmod(path.c_str(), 0600);
}

// Overwrites the file with the permissions the process umask gives. Data reaches the file when the
// Bio is freed at scope end.
void writeCertificate(const std::string& path, X509* certificate) {
    Bio bio(BIO_new_file(path.c_str(), "w"));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) {
        fail("cannot write " + path);
    }
}

// The context names both issuer and subject, so values derived from keys can be computed. Examples
// are "hash", and "keyid:always", which needs the subject key identifier the CA certificate
// carries. The extension is appended at the end of the list (-1).
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1) {
        fail(std::string("cannot add extension ") + OBJ_nid2sn(nid));
    }
}

// Builds an unsigned certificate. It has version value 2 (X.509 v3), a random serial of at most
// 120 bits, validity from an hour ago for `days` days, and subject O=zkhub, CN=commonName. The
// caller sets the issuer and extensions, then signs.
Certificate newCertificate(const char* commonName, EVP_PKEY* subjectKey, long days) {
    Certificate certificate(X509_new());
    std::unique_ptr<BIGNUM, Free> serial(BN_new());
    if (!certificate || !serial || X509_set_version(certificate.get(), 2) != 1 ||
        BN_rand(serial.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get()))) {
        fail("cannot start a certificate");
    }
    // An hour of slack for clocks that differ a little between processes or machines.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    // Example: 825 days is 825 × 86400 = 71,280,000 seconds; the CA's 3650 days is 315,360,000.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("zkhub"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    if (X509_set_pubkey(certificate.get(), subjectKey) != 1) {
        fail("cannot set the certificate key");
    }
    return certificate;
}

// X509_sign returns the signature size, and 0 on failure.
void sign(X509* certificate, EVP_PKEY* issuerKey) {
    if (X509_sign(certificate, issuerKey, EVP_sha256()) == 0) {
        fail("cannot sign the certificate");
    }
}

// True only when the certificate and key both load, the key matches the certificate, caKey
// verifies its signature, it is inside its validity window, and it stays valid for more than 30
// more days. A false result makes ensure issue a new one.
bool serverCertificateUsable(const std::string& certificatePath, const std::string& keyPath,
                             EVP_PKEY* caKey) {
    Certificate certificate = readCertificate(certificatePath);
    Key key = readKey(keyPath);
    if (!certificate || !key) {
        return false;
    }
    bool matchesKey = X509_check_private_key(certificate.get(), key.get()) == 1;
    bool signedByCa = X509_verify(certificate.get(), caKey) == 1;
    // Renew a month before the end so a running test never meets an expired certificate.
    bool current = X509_cmp_time(X509_get0_notAfter(certificate.get()), nullptr) > 0 &&
                   X509_cmp_current_time(X509_get0_notBefore(certificate.get())) < 0;
    // Thirty days ahead: 30 × 86400 = 2,592,000 seconds past now.
    time_t soon = time(nullptr) + 30 * 24 * 3600;
    bool notEndingSoon = X509_cmp_time(X509_get0_notAfter(certificate.get()), &soon) > 0;
    ERR_clear_error();
    return matchesKey && signedByCa && current && notEndingSoon;
}

}  // namespace

// The CA is settled first because the server check verifies against caKey. When a new CA is made,
// the old server certificate is removed, so the check fails and a new server certificate is issued
// under the new CA.
HubCertificates HubCertificates::ensure(const std::string& directory) {
    boost::system::error_code error;
    boost::filesystem::create_directories(directory, error);
    if (error) {
        throw CertificateError("cannot create " + directory + ": " + error.message());
    }
    // The absolute, normalized form makes the returned paths independent of the working directory.
    // A trailing slash is dropped so the joins below produce a single '/'.
    std::string base = boost::filesystem::absolute(directory).lexically_normal().string();
    if (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    HubCertificates result;
    result._caPath = base + "/" + kCaFile;
    result._serverCertificatePath = base + "/" + kServerFile;
    result._serverKeyPath = base + "/" + kServerKeyFile;
    std::string caKeyPath = base + "/" + kCaKeyFile;

    Certificate ca = readCertificate(result._caPath);
    Key caKey = readKey(caKeyPath);
    // The stored CA is reused only when both files load, the key matches, and notAfter is still
    // ahead. notBefore is not checked, and unlike the server certificate it gets no renewal
    // margin.
    if (!ca || !caKey || X509_check_private_key(ca.get(), caKey.get()) != 1 ||
        X509_cmp_current_time(X509_get0_notAfter(ca.get())) <= 0) {
        ERR_clear_error();
        caKey = newKey();
        ca = newCertificate("zkhub local CA", caKey.get(), kCaDays);
        // Self-signed: the issuer name is the CA's own subject.
        X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
        addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
        addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
        sign(ca.get(), caKey.get());
        writeKey(caKeyPath, caKey.get());
        writeCertificate(result._caPath, ca.get());
        // A new CA invalidates any server certificate of the old one.
        boost::filesystem::remove(result._serverCertificatePath, error);
    }

    // caKey here is either the loaded key or the one just generated.
    if (!serverCertificateUsable(result._serverCertificatePath, result._serverKeyPath,
                                 caKey.get())) {
        Key serverKey = newKey();
        Certificate server = newCertificate("127.0.0.1", serverKey.get(), kServerDays);
        X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
        addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
        addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
        addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
        addExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
        sign(server.get(), caKey.get());
        writeKey(result._serverKeyPath, serverKey.get());
        writeCertificate(result._serverCertificatePath, server.get());
    }
    return result;
}

}  // namespace zkhub
