// System CA certificates for TLS clients, read through OpenSSL's own default locations.
#include "foundation/certificates/TrustStore.h"

#include <sys/stat.h>

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <memory>

#include <Poco/Net/Context.h>

namespace foundation {
namespace certificates {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

bool isRegularFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts as one.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Reads every certificate of a PEM file; an empty result means the file was not certificates.
std::vector<std::shared_ptr<X509>> readPem(const std::string& path) {
    std::vector<std::shared_ptr<X509>> found;
    Bio bio(BIO_new_file(path.c_str(), "r"), &BIO_free);
    if (!bio) {
        // The OpenSSL error queue is emptied before throwing, so the failure does not surface in a
        // later, unrelated OpenSSL call.
        ERR_clear_error();
        throw TrustStoreException("Cannot read certificate file " + path);
    }
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        // Each parsed certificate is owned by a shared_ptr that frees it with X509_free.
        found.emplace_back(certificate, &X509_free);
    }
    // The loop ends on the expected "no start line" at the end of the file; anything else is a
    // damaged certificate.
    unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    if (error != 0 && ERR_GET_REASON(error) != PEM_R_NO_START_LINE) {
        throw TrustStoreException("Damaged certificate in " + path);
    }
    return found;
}

std::string environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

void TrustStore::addSystemCertificates(int /*usage*/, bool /*includeUserStore*/) {
    const char* fileVariable = X509_get_default_cert_file_env();
    // getenv is checked apart from environmentOr: a variable set to an empty string counts as
    // explicit here, while environmentOr then picks the default file, which is then read without
    // the regular-file check.
    bool fileNamedExplicitly = std::getenv(fileVariable) != nullptr;
    std::string file = environmentOr(fileVariable, X509_get_default_cert_file());
    if (fileNamedExplicitly || isRegularFile(file)) {
        addCertificatesFromFile(file);
    }
    std::string directories =
        environmentOr(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
    std::size_t start = 0;
    // Splits the colon-separated list and skips empty parts. "/a::/b" yields "/a" and "/b", and a
    // trailing colon ends the loop with start past the end.
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) {
            end = directories.size();
        }
        if (end > start) {
            addDirectory(directories.substr(start, end - start));
        }
        start = end + 1;
    }
}

void TrustStore::addCertificatesFromFile(const std::string& path) {
    auto found = readPem(path);
    // readPem throws before anything is inserted, so a damaged file adds no certificates at all.
    if (found.empty()) {
        throw TrustStoreException("No certificate in " + path);
    }
    _certificates.insert(_certificates.end(), found.begin(), found.end());
}

void TrustStore::addDirectory(const std::string& directory) {
    struct stat info {};
    // A path that is missing or is not a directory is skipped without an error.
    if (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        _directories.push_back(directory);
    }
}

void TrustStore::attachTo(SSL_CTX* context) const {
    if (context == nullptr) {
        throw TrustStoreException("No TLS context to attach the trust store to");
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const auto& certificate : _certificates) {
        // A certificate already present is not an error worth stopping for.
        X509_STORE_add_cert(store, certificate.get());
    }
    for (const auto& directory : _directories) {
        // A failing directory throws after the certificates above are already in the store, so the
        // context is left partly filled.
        if (X509_STORE_load_path(store, directory.c_str()) != 1) {
            ERR_clear_error();
            throw TrustStoreException("Cannot use certificate directory " + directory);
        }
    }
    // Errors queued by the X509_STORE_add_cert failures ignored above are cleared, so they do not
    // reach later OpenSSL calls.
    ERR_clear_error();
}

void attachTrustStoreToSSLCTX(const TrustStore& store, SSL_CTX* context) {
    store.attachTo(context);
}

void attachTrustStoreToPocoContext(const TrustStore& store, Poco::Net::Context& context) {
    store.attachTo(context.sslContext());
}

}  // namespace certificates
}  // namespace foundation
