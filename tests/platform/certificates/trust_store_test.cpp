// The trust store: which locations it reads, what it refuses, and that an attached store really
// decides a chain.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>

#include "HubCertificates.h"
#include "foundation/certificates/TrustStore.h"
#include "zktest/process.h"
#include "zktest/temp_dir.h"

namespace foundation {
namespace certificates {
namespace {

// Tests set SSL_CERT_FILE and SSL_CERT_DIR for the whole process, so SetUp records both and
// TearDown restores either the value or the unset state.
class TrustStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"SSL_CERT_FILE", "SSL_CERT_DIR"}) {
            const char* value = std::getenv(name);
            // nullopt stands for an unset variable, so TearDown unsets it instead of setting it
            // empty.
            saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }

    zktest::TempDir dir;
    std::map<std::string, std::optional<std::string>> saved;
};

// Verifies the server certificate of a hub directory against what the store gave the context.
bool verifiesServer(const TrustStore& store, const zkhub::HubCertificates& hub) {
    // A fresh client context gets only what attachTrustStoreToSSLCTX puts into it. The server
    // certificate is then checked against that store with no extra chain, so the result rests on
    // the store alone.
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    attachTrustStoreToSSLCTX(store, context);
    BIO* bio = BIO_new_file(hub.serverCertificatePath().c_str(), "r");
    X509* server = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    X509_STORE_CTX* check = X509_STORE_CTX_new();
    X509_STORE_CTX_init(check, SSL_CTX_get_cert_store(context), server, nullptr);
    // X509_verify_cert returns 1 only on success; 0 and negative errors both count as not
    // verified.
    bool verified = X509_verify_cert(check) == 1;
    X509_STORE_CTX_free(check);
    X509_free(server);
    SSL_CTX_free(context);
    return verified;
}

TEST_F(TrustStoreTest, ExplicitFileIsTrustedAndOthersAreNot) {
    auto hub = zkhub::HubCertificates::ensure(dir.file("hub"));
    // A second, separately made hub directory, whose server certificate the store must not accept.
    auto stranger = zkhub::HubCertificates::ensure(dir.file("stranger"));
    ::setenv("SSL_CERT_FILE", hub.caPath().c_str(), 1);
    ::setenv("SSL_CERT_DIR", dir.file("no-such-dir").c_str(), 1);
    // SSL_CERT_DIR names a directory that does not exist. Loading still succeeds with the one
    // certificate from the file and records no directory.
    TrustStore store;
    store.addSystemCertificates(0, false);
    EXPECT_EQ(store.certificateCount(), 1u);
    EXPECT_TRUE(store.directories().empty());
    EXPECT_TRUE(verifiesServer(store, hub));
    EXPECT_FALSE(verifiesServer(store, stranger));
}

TEST_F(TrustStoreTest, HashedDirectoriesAreSearched) {
    auto hub = zkhub::HubCertificates::ensure(dir.file("hub"));
    // A hashed directory as c_rehash leaves it: the CA under <subject hash>.0.
    auto rehash =
        zktest::ChildProcess::start({"openssl", "x509", "-hash", "-noout", "-in", hub.caPath()},
                                    {{}, dir.file("hash"), "", "", ""});
    // The openssl child must exit 0 within 30 seconds before its output file is read.
    ASSERT_EQ(rehash.wait(std::chrono::seconds(30)), 0);
    std::string hash = zktest::readFile(dir.file("hash"));
    // openssl ends the printed hash with a newline, which must not reach the file name.
    hash = hash.substr(0, hash.find('\n'));
    dir.write("cas/" + hash + ".0", zktest::readFile(hub.caPath()));
    dir.write("other/README", "not a certificate");

    ::unsetenv("SSL_CERT_FILE");  // the default file may be missing: that is not an error
    ::setenv("SSL_CERT_DIR", (dir.file("other") + ":" + dir.file("cas")).c_str(), 1);
    TrustStore store;
    store.addSystemCertificates(0, false);
    // SSL_CERT_DIR is split at the colon, and both entries are kept in order, even the one holding
    // no certificate.
    EXPECT_EQ(store.directories(), (std::vector<std::string>{dir.file("other"), dir.file("cas")}));
    EXPECT_TRUE(verifiesServer(store, hub));
}

TEST_F(TrustStoreTest, UnreadableNamedFilesAreRefused) {
    auto hub = zkhub::HubCertificates::ensure(dir.file("hub"));
    std::string pem = zktest::readFile(hub.caPath());
    // Every entry must be refused: a file never written, an empty file, text that is no PEM, and
    // half a certificate closed with an END line.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"missing.pem", ""},
        {"empty.pem", "-"},
        {"garbage.pem", "garbage\n"},
        {"damaged.pem", pem.substr(0, pem.size() / 2) + "\n-----END CERTIFICATE-----\n"},
    };
    for (const auto& [name, content] : refused) {
        std::string path = dir.file(name);
        // Empty content marks the file that is never written, so "-" stands for an empty file.
        if (!content.empty()) {
            dir.write(name, content == "-" ? "" : content);
        }
        ::setenv("SSL_CERT_FILE", path.c_str(), 1);
        TrustStore store;
        EXPECT_THROW(store.addSystemCertificates(0, false), TrustStoreException) << name;
        // The file is refused both ways: when named through SSL_CERT_FILE and when named directly.
        EXPECT_THROW(store.addCertificatesFromFile(path), TrustStoreException) << name;
    }

    // A file holding the CA and the server certificate counts two, so one file may carry several
    // certificates.
    std::string bundle =
        dir.write("bundle.pem", pem + zktest::readFile(hub.serverCertificatePath()));
    TrustStore store;
    store.addCertificatesFromFile(bundle);
    EXPECT_EQ(store.certificateCount(), 2u);
    // Attaching to a null context throws instead of doing nothing.
    EXPECT_THROW(store.attachTo(nullptr), TrustStoreException);
}

}  // namespace
}  // namespace certificates
}  // namespace foundation
