// The login client over real TLS: against zkhub for the real exchange and the trust decisions,
// and against a scripted HTTPS server (same certificates) for the answers zkhub never gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/StreamCopier.h>
#include <Poco/ThreadPool.h>

#include "HubCertificates.h"
#include "vex/pubsub/AuthNzClient.h"
#include "vex/pubsub/UserPasswordCredentials.h"
#include "vex/pubsub/VexClientException.h"
#include "zktest/hub_process.h"
#include "zktest/scoped_environment.h"
#include "zktest/temp_dir.h"

namespace vex {
namespace pubsub {
namespace {

using zktest::ScopedEnvironment;

// Each test gets its own hub process in a fresh temporary directory. The environment is reset so
// that only the hub's CA file decides whether the login client trusts the server.
class LoginAgainstHub : public ::testing::Test {
protected:
    void SetUp() override {
        // Registers the only user, ann. The good-credential tests log in with the whole text after
        // the name, colon included, so a password may itself hold a colon.
        hub = zktest::HubProcess::start(ZK_BIN_DIR, dir.file("hub"), {"--user", "ann:s3cret:x"});
        // Both variables are cleared so that values inherited from the calling shell cannot relax
        // verification or add trust roots behind the test's back.
        env.unset("ALLOW_INSECURE_SSL_CONNECTION");
        env.unset("SSL_CERT_DIR");
        env.set("SSL_CERT_FILE", hub.endpoints().caPath);
    }

    // Declared first, so it is built before and destroyed after the hub whose files it holds.
    zktest::TempDir dir;
    zktest::HubProcess hub;
    ScopedEnvironment env;
};

// A good login yields a token for the named user: 48 characters long and active at once. A second
// login must not hand back the same token.
TEST_F(LoginAgainstHub, GoodCredentialsGiveAnActiveToken) {
    AuthNzClient client(hub.endpoints().loginUrl);
    VexToken token = client.login(UserPasswordCredentials("ann", "s3cret:x"));
    EXPECT_EQ(token.getUser(), "ann");
    EXPECT_EQ(token.getVexToken().size(), 48u);
    EXPECT_TRUE(token.isActive());
    VexToken again = client.login(UserPasswordCredentials("ann", "s3cret:x"));
    // Token equality ignores the expiry (ExpiryIsUtcWhateverTheTimeZone compares against a default
    // expiry). So this inequality means the second login brought a different token string.
    EXPECT_NE(again, token);
}

// A wrong password, an unknown user and an empty password must each end as
// VexBadCredentialsException with its fixed text. Any other exception escapes the loop and fails
// the test.
TEST_F(LoginAgainstHub, BadCredentialsAreRefusedAsSuch) {
    AuthNzClient client(hub.endpoints().loginUrl);
    for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
             {"ann", "wrong"}, {"bob", "s3cret:x"}, {"ann", ""}}) {
        try {
            client.login(UserPasswordCredentials(user, password));
            // Reached only when login returned normally, which no case here allows.
            ADD_FAILURE() << user << " logged in with " << password;
        } catch (const VexBadCredentialsException& e) {
            EXPECT_STREQ(e.what(), "The provided credentials are invalid.");
        }
    }
}

// The client trusts a CA the hub did not use, so the handshake must fail. It fails with
// verification off, with every value other than exactly "1", and with the variable unset.
TEST_F(LoginAgainstHub, UntrustedCertificateFailsUnlessInsecureIsExactlyOne) {
    zktest::TempDir other;
    // A second certificate set in another directory. The test relies on its CA not having signed
    // the hub's certificate.
    env.set("SSL_CERT_FILE", zkhub::HubCertificates::ensure(other.path()).caPath());
    AuthNzClient client(hub.endpoints().loginUrl);
    UserPasswordCredentials ann("ann", "s3cret:x");
    // The handler catches every Poco::Exception, then demands the verification-failure text. A
    // refused connection or other error therefore still fails the check.
    auto expectVerificationFailure = [&](const std::string& insecure) {
        try {
            client.login(ann);
            ADD_FAILURE() << "logged in with insecure=" << insecure;
        } catch (const Poco::Exception& e) {
            EXPECT_NE(e.displayText().find("certificate verify failed"), std::string::npos)
                << e.displayText();
        }
    };
    expectVerificationFailure("unset");
    // "true", "01", "yes" and a set-but-empty value are all refused. Only the exact string "1"
    // turns verification off.
    for (const char* notOne : {"true", "01", "", "yes"}) {
        env.set("ALLOW_INSECURE_SSL_CONNECTION", notOne);
        expectVerificationFailure(notOne);
    }
    // The same client, built before this variable was set, now succeeds. The variable is therefore
    // read at login time, not at construction.
    env.set("ALLOW_INSECURE_SSL_CONNECTION", "1");
    EXPECT_EQ(client.login(ann).getUser(), "ann");
}

// A missing trust file and a file without a certificate must both surface as
// VexTrustStoreAccessException, not as a TLS handshake error.
TEST_F(LoginAgainstHub, UnreadableTrustStoreIsReportedAsSuch) {
    // A path in the temporary directory that nothing ever writes.
    env.set("SSL_CERT_FILE", dir.file("missing.pem"));
    AuthNzClient client(hub.endpoints().loginUrl);
    EXPECT_THROW(client.login(UserPasswordCredentials("ann", "s3cret:x")),
                 VexTrustStoreAccessException);
    env.set("SSL_CERT_FILE", dir.write("garbage.pem", "not a certificate\n"));
    EXPECT_THROW(client.login(UserPasswordCredentials("ann", "s3cret:x")),
                 VexTrustStoreAccessException);
}

// Needs no server: the unterminated IPv6 bracket makes the constructor throw before any connection
// is tried.
TEST(LoginClient, MalformedUrlIsUnrecoverable) {
    try {
        AuthNzClient client("https://[bad");
        FAIL() << "accepted a malformed url";
    } catch (const VexClientUnrecoverableException& e) {
        EXPECT_STREQ(e.what(), "Invalid url provided for AuthNzClientImpl constructor.");
    }
}

// Serves whatever the test put in `status` and `body`, over TLS with the hub's certificate.
class ScriptedLoginServer {
public:
    // Listens on a loopback port chosen by the OS and serves TLS with the same certificate set the
    // hub uses. A client whose SSL_CERT_FILE is caPath() therefore verifies it. VERIFY_NONE means
    // the server does not ask the client for a certificate.
    explicit ScriptedLoginServer(const std::string& directory)
        : _certificates(zkhub::HubCertificates::ensure(directory)) {
        Poco::Net::Context::Ptr context = new Poco::Net::Context(
            Poco::Net::Context::TLSV1_2_SERVER_USE, _certificates.serverKeyPath(),
            _certificates.serverCertificatePath(), "", Poco::Net::Context::VERIFY_NONE);
        Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 16, context);
        // Port 0 asks the OS for a free port. The actual port is read back before the socket is
        // handed to the server, so url() can name it.
        _port = socket.address().port();
        // The factory and the parameters are passed as raw pointers that the server's
        // reference-counted pointers adopt. Each Factory keeps a reference to this object.
        _server = std::make_unique<Poco::Net::HTTPServer>(new Factory(*this), _threads, socket,
                                                          new Poco::Net::HTTPServerParams);
        _server->start();
    }
    // Connections are aborted and the server is destroyed before the pool is joined. Handler
    // threads then stop touching this object's mutex and fields before those members are
    // destroyed.
    ~ScriptedLoginServer() {
        _server->stopAll(true);
        _server.reset();
        _threads.joinAll();
    }

    // Takes effect for the next request. The handler reads status and body under the same mutex,
    // so a test may rescript between logins.
    void script(int status, std::string body) {
        std::lock_guard<std::mutex> lock(_mutex);
        _status = status;
        _body = std::move(body);
    }
    std::string lastRequest() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lastRequest;
    }
    std::string lastTarget() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lastTarget;
    }
    std::string url(const std::string& pathAndQuery) const {
        return "https://127.0.0.1:" + std::to_string(_port) + pathAndQuery;
    }
    const std::string& caPath() const { return _certificates.caPath(); }

private:
    struct Handler : Poco::Net::HTTPRequestHandler {
        explicit Handler(ScriptedLoginServer& owner) : owner(owner) {}
        void handleRequest(Poco::Net::HTTPServerRequest& request,
                           Poco::Net::HTTPServerResponse& response) override {
            std::string body;
            // The request body is read before the lock is taken, so a slow upload does not block
            // the test thread's accessors.
            Poco::StreamCopier::copyToString(request.stream(), body);
            std::lock_guard<std::mutex> lock(owner._mutex);
            // Stored as "METHOD content-type body". RequestIsThePostTheServiceExpects matches
            // against this one string.
            owner._lastRequest = request.getMethod() + " " + request.getContentType() + " " + body;
            // The request target exactly as received, query included. This lets a test see whether
            // the client kept the query.
            owner._lastTarget = request.getURI();
            // Any integer is cast to a status, so the table can script codes like 503 or 401 with
            // any body.
            response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(owner._status));
            // An explicit length makes an empty scripted body still a complete response.
            response.setContentLength(static_cast<std::streamsize>(owner._body.size()));
            response.send() << owner._body;
        }
        ScriptedLoginServer& owner;
    };
    struct Factory : Poco::Net::HTTPRequestHandlerFactory {
        explicit Factory(ScriptedLoginServer& owner) : owner(owner) {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(
            const Poco::Net::HTTPServerRequest&) override {
            // A fresh handler per request. All handlers share the owner's scripted answer and
            // recorded request.
            return new Handler(owner);
        }
        ScriptedLoginServer& owner;
    };

    zkhub::HubCertificates _certificates;
    int _port = 0;
    // At least one and at most four pool threads run handlers.
    Poco::ThreadPool _threads{1, 4};
    std::unique_ptr<Poco::Net::HTTPServer> _server;
    std::mutex _mutex;
    int _status = 200;
    std::string _body;
    std::string _lastRequest;
    std::string _lastTarget;
};

// Builds a login answer shaped like the service's reply, with token "tok" and user "ann". The
// fault lists go in as raw JSON text, so a case can pass fault entries or a non-array value.
std::string loginResponse(const std::string& messageFaults, const std::string& expiry,
                          const std::string& topFaults = "[]") {
    return R"({"faults":)" + topFaults + R"(,"messages":[{"vexLoginResponse":{"messageFaults":)" +
           messageFaults + R"(,"vexTokenInfo":{"vexToken":"tok","vexTokenExpirationDateTime":")" +
           expiry + R"("},"userInfo":{"userid":"ann"}}}]})";
}

// The server is declared after dir because it writes its certificates into that directory during
// construction. SetUp then points the trust store at the server's CA.
class LoginAgainstScript : public ::testing::Test {
protected:
    void SetUp() override {
        env.unset("ALLOW_INSECURE_SSL_CONNECTION");
        env.set("SSL_CERT_FILE", server.caPath());
    }
    // Builds a new client on every call. The query part is there to show that the client posts to
    // the path alone (see lastTarget below).
    VexToken login() {
        return AuthNzClient(server.url("/authnz/login?ignored=1"))
            .login(UserPasswordCredentials("ann", "pw"));
    }

    zktest::TempDir dir;
    ScriptedLoginServer server{dir.path()};
    ScopedEnvironment env;
};

// Pins the exact request: method, content type, target, and a body whose keys follow a fixed
// order. The UUIDs are random, so the test matches the fixed text around them.
TEST_F(LoginAgainstScript, RequestIsThePostTheServiceExpects) {
    server.script(200, loginResponse("[]", "2030-01-01T00:00:00Z"));
    login();
    // The "?ignored=1" of the configured URL does not reach the server.
    EXPECT_EQ(server.lastTarget(), "/authnz/login");
    std::string request = server.lastRequest();
    // rfind with position 0 is a starts-with test: the body must begin with the request's UUID
    // member.
    EXPECT_EQ(request.rfind("POST application/json {\"UUID\":\"", 0), 0u) << request;
    EXPECT_NE(request.find(R"(,"messages":[{"vexLogin":{"UUID":")"), std::string::npos);
    EXPECT_NE(request.find(
                  R"(","credentials":{"userPassword":{"password":"pw","user":"ann"}},)"
                  R"("loginContext":"pubSub","version":"1.0.3"}}],"token":"","version":"1.0.3"})"),
              std::string::npos)
        << request;
}

// The zone's offset from UTC is not a whole number of hours. Any local-time reading of the expiry
// would show up as a wrong second count.
TEST_F(LoginAgainstScript, ExpiryIsUtcWhateverTheTimeZone) {
    env.set("TZ", "Pacific/Chatham");
    ::tzset();
    server.script(200, loginResponse("[]", "2030-01-01T00:00:00Z"));
    VexToken token = login();
    // The epoch seconds of the scripted expiry read as UTC. A parse in local time would differ by
    // the zone's offset.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                  token.getSessionExpiry().time_since_epoch())
                  .count(),
              1893456000);
    EXPECT_TRUE(token.isActive());
    EXPECT_EQ(token, VexToken("ann", "tok", VexToken::Expiry{}));
    // TZ is process-wide, so it is cleared and re-read. Later tests in the same process then see
    // the normal zone.
    env.unset("TZ");
    ::tzset();
}

// Covers answers zkhub never gives. Every one must make login throw. Retriable cases must carry
// exactly expectedWhat. Cases with an empty expectedWhat must throw some std::exception outside
// the VexClientException family.
TEST_F(LoginAgainstScript, AnswersTable) {
    const std::string good = "2030-01-01T00:00:00Z";
    const std::string loginFault = R"([{"faultCode":"AUTHNZ.LOGIN_FAULT","message":"no"}])";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string expectedWhat;  // empty: any std::exception that is not a VexClientException
        bool retriable;
    };
    // A 5xx status wins over the body: the 500 case carries a good answer and still fails with the
    // status text. Structural gaps such as missing faults or empty messages are the non-retriable
    // cases.
    const std::vector<Case> cases = {
        {"503 is retriable without a body", 503, "", "Received status code: 503", true},
        {"500 with a good body still fails", 500, loginResponse("[]", good),
         "Received status code: 500", true},
        {"not JSON", 200, "<html>oops</html>", "Response from AuthNzClientImpl was not valid JSON.",
         true},
        {"JSON but not an object", 200, "[1]", "Response from AuthNzClientImpl was not valid JSON.",
         true},
        {"top-level fault", 200,
         loginResponse("[]", good, R"([{"faultCode":"X","message":"down"}])"),
         "The operation to VEX failed and can be retried.", true},
        {"other message fault", 200, loginResponse(R"([{"faultCode":"X","message":"m"}])", good),
         "The operation to VEX failed and can be retried.", true},
        {"unreadable expiry", 200, loginResponse("[]", "tomorrow"),
         "Response from AuthNzClientImpl had an unreadable token expiry.", true},
        {"missing faults", 200, R"({"messages":[]})", "", false},
        {"empty messages", 200, R"({"faults":[],"messages":[]})", "", false},
        {"faults of the wrong kind", 200, R"({"faults":{},"messages":[]})", "", false},
        {"missing token info", 200,
         R"({"faults":[],"messages":[{"vexLoginResponse":{"messageFaults":[],"userInfo":{"userid":"a"}}}]})",
         "", false},
    };
    for (const Case& c : cases) {
        server.script(c.status, c.body);
        try {
            login();
            ADD_FAILURE() << c.name << ": login succeeded";
        } catch (const VexClientRetriableException& e) {
            EXPECT_TRUE(c.retriable) << c.name << ": " << e.what();
            EXPECT_EQ(e.what(), c.expectedWhat) << c.name;
        } catch (const VexClientException& e) {
            // A VexClientException of a non-retriable kind is never an acceptable outcome here.
            ADD_FAILURE() << c.name << ": unexpected " << e.what();
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.retriable) << c.name << ": " << e.what();
        }
    }

    // Rejected credentials come as a fault, whatever the status below 500.
    server.script(401, loginResponse(loginFault, good));
    // The login fault, not the 401 status, decides the exception type.
    EXPECT_THROW(login(), VexBadCredentialsException);
}

}  // namespace
}  // namespace pubsub
}  // namespace vex
