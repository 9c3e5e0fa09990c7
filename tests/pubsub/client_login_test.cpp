// The client's login before connecting: retried up to three times for retriable failures, not at
// all for rejected credentials. A scripted login service answers; zkhub serves the WebSocket.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>

#include "client_test_helpers.h"

namespace {

using namespace pubsubtest;

// One scripted reply: the HTTP status to send and the body text, which need not be JSON.
struct Answer {
    int status;
    std::string body;
};

// Plain HTTP on loopback: the client's login speaks plain HTTP to an "http" URL.
class ScriptedLogin {
public:
    // Answers in turn; the last one repeats.
    explicit ScriptedLogin(std::deque<Answer> answers) : _answers(std::move(answers)) {
        // Port 0 lets the system pick a free loopback port, which the next line reads back so
        // url() can name it.
        Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        _port = socket.address().port();
        // The server takes the factory and the parameters. The factory hands out a fresh Handler
        // for each request, and each Handler holds a reference back to this object.
        _server = std::make_unique<Poco::Net::HTTPServer>(new Factory(*this), socket,
                                                          new Poco::Net::HTTPServerParams);
        _server->start();
    }
    // stopAll(true) also closes open connections, so no handler still reaches _answers once the
    // members are destroyed.
    ~ScriptedLogin() { _server->stopAll(true); }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/authnz/login"; }
    // Counts every request, including those answered by the repeated last answer.
    int requests() const { return _requests; }

private:
    class Handler : public Poco::Net::HTTPRequestHandler {
    public:
        explicit Handler(ScriptedLogin& owner) : _owner(owner) {}
        void handleRequest(Poco::Net::HTTPServerRequest& request,
                           Poco::Net::HTTPServerResponse& response) override {
            std::string body;
            // The request body is read and dropped; the answer depends only on how many requests
            // came before.
            Poco::StreamCopier::copyToString(request.stream(), body);
            Answer answer = _owner.next();
            // The status is cast straight from the script, so codes such as 503 or 401 go out as
            // given.
            response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
            response.setContentType("application/json");
            response.setContentLength(static_cast<std::streamsize>(answer.body.size()));
            response.send() << answer.body;
        }

    private:
        ScriptedLogin& _owner;
    };

    class Factory : public Poco::Net::HTTPRequestHandlerFactory {
    public:
        explicit Factory(ScriptedLogin& owner) : _owner(owner) {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
            return new Handler(_owner);
        }

    private:
        ScriptedLogin& _owner;
    };

    // Handlers may run on several server threads, so taking the next answer and counting the
    // request share one lock. With answers {503, 200}, successive calls return 503, 200, 200 and
    // so on.
    Answer next() {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_requests;
        Answer answer = _answers.front();
        if (_answers.size() > 1) {
            _answers.pop_front();
        }
        return answer;
    }

    std::mutex _mutex;
    std::deque<Answer> _answers;
    std::atomic<int> _requests{0};
    int _port = 0;
    std::unique_ptr<Poco::Net::HTTPServer> _server;
};

// A successful login reply carrying the given user id and token, with empty fault lists and an
// expiry set far ahead.
std::string tokenReply(const std::string& user, const std::string& token) {
    return "{\"faults\":[],\"messages\":[{\"vexLoginResponse\":{\"messageFaults\":[],"
           "\"userInfo\":{\"userid\":\"" + user + "\"},\"vexTokenInfo\":{\"vexToken\":\"" + token +
           "\",\"vexTokenExpirationDateTime\":\"2099-01-01T00:00:00Z\"}}}]}";
}

const Answer kServerError{503, "busy"};
const Answer kRejected{401,
                       "{\"faults\":[],\"messages\":[{\"vexLoginResponse\":{\"messageFaults\":[{"
                       "\"faultCode\":\"AUTHNZ.LOGIN_FAULT\",\"message\":\"no\"}]}}]}"};

TEST(ClientLogin, RetriesRetriableFailuresThreeTimesOnly) {
    HubFixture hub;
    // A token the real hub issued, so the WebSocket connection succeeds once the scripted login
    // hands it over.
    const std::string hubToken = hub.tokenOf("alice").getVexToken();
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        bool connects;
        int requests;
    };
    // Each case gives the scripted answers, whether connecting should succeed, and how many login
    // requests the client should make. Three retriable failures end the attempt, while a rejection
    // ends it after one request.
    const std::vector<Case> cases = {
        {"always busy", {kServerError}, false, 3},
        {"busy twice, then a token", {kServerError, kServerError, {200, tokenReply("alice", hubToken)}}, true, 3},
        {"not JSON, then a token", {{200, "<html>"}, {200, tokenReply("alice", hubToken)}}, true, 2},
        {"credentials rejected", {kRejected}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new login server for each case, so each request count starts at zero.
        ScriptedLogin login(c.answers);
        // Login goes to the scripted service while the WebSocket still goes to the hub.
        vex::pubsub::Client client({{"service.url", hub.hub.endpoints().wsUrl}, {"authnz.url", login.url()}});
        auto connected = client.connectToPubSubServer(
            std::make_shared<vex::pubsub::UserPasswordCredentials>("alice", "whatever"));
        // outcome() gives no value when the future times out or throws, and no value is unequal to
        // false. A failed login must therefore resolve the future to false within the time-out.
        EXPECT_EQ(outcome(connected), c.connects);
        EXPECT_EQ(login.requests(), c.requests);
    }
}

}  // namespace
