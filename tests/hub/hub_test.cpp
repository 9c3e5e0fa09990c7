// zkhub as scripts see it: its command line, its certificates, hub.json, its login answers and
// its way out.
#include <gtest/gtest.h>

#include <signal.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "HubCertificates.h"
#include "HubOptions.h"
#include "LoginService.h"
#include "TokenRegistry.h"
#include "zktest/hub_process.h"
#include "zktest/temp_dir.h"

namespace zkhub {
namespace {

// Each argument list runs as a real zkhub process, and a refusal means exit status 2 plus the
// usage line on standard error. The lists cover no arguments, no --dir, no user, a user without a
// colon, an empty user name, port 65536, a non-numeric port, an option with no value, a stray
// value after --verbose and an unreadable users file.
TEST(HubCommandLine, RefusalsEndWithUsage) {
    zktest::TempDir dir;
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--user", "ann:pw"},
        {"--dir", dir.path()},
        {"--dir", dir.path(), "--user", "annpw"},
        {"--dir", dir.path(), "--user", ":pw"},
        {"--dir", dir.path(), "--user", "ann:pw", "--login-port", "65536"},
        {"--dir", dir.path(), "--user", "ann:pw", "--ws-port", "12x"},
        {"--dir", dir.path(), "--user", "ann:pw", "--drive-port"},
        {"--dir", dir.path(), "--user", "ann:pw", "--verbose", "1"},
        {"--dir", dir.path(), "--users-file", dir.file("missing")},
    };
    for (const auto& arguments : refused) {
        std::vector<std::string> argv = {std::string(ZK_BIN_DIR) + "/zkhub"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        zktest::ChildProcess::Options options;
        options.stderrPath = dir.file("stderr");
        auto hub = zktest::ChildProcess::start(argv, options);
        // The streamed argument count only helps tell the failing case apart.
        EXPECT_EQ(hub.wait(std::chrono::seconds(20)), 2) << argv.size();
        EXPECT_NE(zktest::readFile(dir.file("stderr")).find("usage: zkhub --dir DIR"),
                  std::string::npos);
    }
}

// Parsed in process, with no child. The users file shows that the comment line and blank line add
// no user, a trailing CR is dropped, only the first colon splits name from password (so
// "pw:with:colons" survives), an empty password is kept, and --user entries merge with the file's.
TEST(HubCommandLine, OptionsAndUsersFile) {
    zktest::TempDir dir;
    std::string users = dir.write("users", "# hub users\nann:pw:with:colons\r\n\nbob:\n");
    HubOptions options = parseHubOptions({"--dir", "d", "--user", "carl:x", "--users-file", users,
                                          "--login-port", "0", "--ws-port", "65535"});
    EXPECT_EQ(options.directory, "d");
    EXPECT_EQ(options.users, (std::map<std::string, std::string>{
                                 {"ann", "pw:with:colons"}, {"bob", ""}, {"carl", "x"}}));
    EXPECT_EQ(options.wsPort, 65535);
    // No --drive-port was given, and the parsed value reads as 0.
    EXPECT_EQ(options.drivePort, 0);
}

std::string contentOf(const std::string& path) {
    return zktest::readFile(path);
}

// Both runs reuse the same directory, so the second start depends on HubProcess::start deleting
// the first run's hub.json.
TEST(HubProcess, AnnouncesItselfAndStopsCleanlyOnEitherSignal) {
    zktest::TempDir dir;
    for (int stopSignal : {SIGTERM, SIGINT}) {
        auto hub = zktest::HubProcess::start(ZK_BIN_DIR, dir.file("hub"), {"--user", "ann:pw"});
        const zktest::HubEndpoints& endpoints = hub.endpoints();
        EXPECT_EQ(endpoints.caPath, dir.file("hub") + "/ca.pem");
        EXPECT_EQ(endpoints.loginUrl.rfind("https://127.0.0.1:", 0), 0u) << endpoints.loginUrl;
        EXPECT_NE(endpoints.loginUrl.find("/authnz/login"), std::string::npos);

        // The same JSON, one line, on standard output and in the file.
        std::string file = contentOf(dir.file("hub") + "/hub.json");
        // The file's whole text, trailing newline included, must appear in the hub's standard
        // output within five seconds.
        EXPECT_TRUE(zktest::waitForFileContaining(hub.stdoutPath(), file, std::chrono::seconds(5)));
        // The only newline is the last character, so the JSON is a single line.
        EXPECT_EQ(file.find('\n'), file.size() - 1);
        Poco::JSON::Parser parser;
        auto root = parser.parse(file).extract<Poco::JSON::Object::Ptr>();
        std::vector<std::string> keys;
        root->getNames(keys);
        // The expected names are in alphabetical order, and the vector comparison allows exactly
        // these four keys and no others.
        EXPECT_EQ(keys, (std::vector<std::string>{"ca", "drive_url", "login_url", "ws_url"}));

        hub.process().signal(stopSignal);
        // Either signal must lead to exit status 0; the hub's standard error is printed if it does
        // not.
        EXPECT_EQ(hub.process().wait(std::chrono::seconds(20)), 0) << contentOf(hub.stderrPath());
    }
}

TEST(HubProcess, FixedLoginPortIsUsed) {
    zktest::TempDir dir;
    auto first = zktest::HubProcess::start(ZK_BIN_DIR, dir.file("a"), {"--user", "ann:pw"});
    std::string url = first.endpoints().loginUrl;
    std::string port = url.substr(std::string("https://127.0.0.1:").size());
    port = port.substr(0, port.find('/'));
    // The first hub is stopped so that its port is free for the second.
    first.process().stop();
    auto second = zktest::HubProcess::start(ZK_BIN_DIR, dir.file("b"),
                                            {"--user", "ann:pw", "--login-port", port});
    EXPECT_EQ(second.endpoints().loginUrl, url);
    // A port already taken is a failed start, not a silent other port.
    auto third =
        zktest::ChildProcess::start({std::string(ZK_BIN_DIR) + "/zkhub", "--dir", dir.file("c"),
                                     "--user", "ann:pw", "--login-port", port});
    // The second hub still holds the port here; exit status 1 tells a failed start apart from the
    // usage refusal's 2.
    EXPECT_EQ(third.wait(std::chrono::seconds(20)), 1);
}

TEST(HubCertificates, ReusedAcrossRunsAndRepaired) {
    zktest::TempDir dir;
    // Each ensure on the same directory either reuses, repairs or renews what is on disk.
    HubCertificates first = HubCertificates::ensure(dir.file("certs"));
    std::string ca = contentOf(first.caPath());
    std::string server = contentOf(first.serverCertificatePath());
    ASSERT_NE(ca.find("BEGIN CERTIFICATE"), std::string::npos);

    HubCertificates second = HubCertificates::ensure(dir.file("certs"));
    EXPECT_EQ(contentOf(second.caPath()), ca);
    EXPECT_EQ(contentOf(second.serverCertificatePath()), server);

    // A damaged server certificate is made anew under the same CA.
    dir.write("certs/server.pem", "garbage");
    HubCertificates repaired = HubCertificates::ensure(dir.file("certs"));
    EXPECT_EQ(contentOf(repaired.caPath()), ca);
    EXPECT_NE(contentOf(repaired.serverCertificatePath()), server);
    EXPECT_NE(contentOf(repaired.serverCertificatePath()).find("BEGIN CERTIFICATE"),
              std::string::npos);

    // A lost CA key means a new CA, and a server certificate that goes with it.
    ::unlink(dir.file("certs/ca-key.pem").c_str());
    HubCertificates renewed = HubCertificates::ensure(dir.file("certs"));
    // Only the CA is checked to differ after its key file is deleted.
    EXPECT_NE(contentOf(renewed.caPath()), ca);
}

// answerLogin is called directly, with no server; each case pairs a request body with the expected
// status and a substring the answer body must contain.
TEST(HubLoginAnswers, RequestTable) {
    TokenRegistry tokens;
    const std::map<std::string, std::string> users = {{"ann", "pw"}};
    // Wraps the given credentials JSON in a full login envelope, so each case differs only in its
    // credentials.
    auto body = [](const std::string& credentials) {
        return R"({"UUID":"u","messages":[{"vexLogin":{"UUID":"v","credentials":)" + credentials +
               R"(,"loginContext":"pubSub","version":"1.0.3"}}],"token":"","version":"1.0.3"})";
    };
    struct Case {
        std::string request;
        int status;
        std::string needle;
    };
    // 200 needs the right user and exact password; a wrong-case password, an unknown user or an
    // unissued token give 401; a non-string password, an unknown credential kind, an empty or
    // non-object message list entry, a non-object root, non-JSON and empty text give 400.
    const std::vector<Case> cases = {
        {body(R"({"userPassword":{"password":"pw","user":"ann"}})"), 200, R"("userid":"ann")"},
        {body(R"({"userPassword":{"password":"PW","user":"ann"}})"), 401, "AUTHNZ.LOGIN_FAULT"},
        {body(R"({"userPassword":{"password":"pw","user":"bob"}})"), 401, "AUTHNZ.LOGIN_FAULT"},
        {body(R"({"zkaToken":{"token":"never-issued"}})"), 401, "AUTHNZ.LOGIN_FAULT"},
        {body(R"({"userPassword":{"password":5,"user":"ann"}})"), 400, "AUTHNZ.BAD_REQUEST"},
        {body(R"({"somethingElse":{}})"), 400, "AUTHNZ.BAD_REQUEST"},
        {R"({"messages":[]})", 400, "AUTHNZ.BAD_REQUEST"},
        {R"({"messages":[7]})", 400, "AUTHNZ.BAD_REQUEST"},
        {"[]", 400, "AUTHNZ.BAD_REQUEST"},
        {"not json", 400, "AUTHNZ.BAD_REQUEST"},
        {"", 400, "AUTHNZ.BAD_REQUEST"},
    };
    for (const Case& c : cases) {
        LoginAnswer answer = answerLogin(c.request, users, tokens);
        EXPECT_EQ(answer.status, c.status) << c.request;
        EXPECT_NE(answer.body.find(c.needle), std::string::npos) << answer.body;
    }

    // A token the hub issued also logs in, as its owner.
    std::string issued = tokens.issue("ann").token;
    LoginAnswer byToken =
        answerLogin(body(R"({"zkaToken":{"token":")" + issued + R"("}})"), users, tokens);
    EXPECT_EQ(byToken.status, 200);
    EXPECT_NE(byToken.body.find(R"("userid":"ann")"), std::string::npos);
}

TEST(HubTokenRegistry, OwnersExpiryAndRevocation) {
    TokenRegistry tokens;
    auto ann = tokens.issue("ann");
    auto bob = tokens.issue("bob");
    EXPECT_NE(ann.token, bob.token);
    EXPECT_EQ(tokens.ownerOf(ann.token), "ann");
    EXPECT_EQ(tokens.ownerOf(bob.token), "bob");
    // Unknown and revoked tokens both yield std::nullopt.
    EXPECT_EQ(tokens.ownerOf("unknown"), std::nullopt);
    tokens.revoke(ann.token);
    EXPECT_EQ(tokens.ownerOf(ann.token), std::nullopt);

    // With a zero lifetime, a lookup made right after issue already finds nothing.
    TokenRegistry shortLived(std::chrono::seconds(0));
    EXPECT_EQ(shortLived.ownerOf(shortLived.issue("ann").token), std::nullopt);
}

}  // namespace
}  // namespace zkhub
