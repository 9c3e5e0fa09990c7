// The host session: one publish/subscribe client, the board's topics, and the inbox its listeners
// fill from the library's threads.
#include "zk/host/HostSession.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "vex/pubsub/AuthNzClient.h"
#include "vex/pubsub/Client.h"
#include "vex/pubsub/UserPasswordCredentials.h"
#include "vex/pubsub/VexClientException.h"

namespace zk::host {

// Taken from the ZK_HOST_VERSION build macro.
const char* const kHostVersion = ZK_HOST_VERSION;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHeartbeatAnswer = "pong";
// Not a request header, so the IO server drops it without an answer.
const io::Bytes kStrayByte = {0x00};
// How many late answers ioRequest drains with stray bytes before it gives up on one request.
constexpr int kMaxStaleAnswers = 8;
// The pause after an unanswered close request; see closeIo.
constexpr milliseconds kCloseSettle{200};

std::string millisText(milliseconds ms) {
    return std::to_string(ms.count()) + " ms";
}

// The start of a packet for a message; a 6 MiB one would drown it.
std::string shortHex(const io::Bytes& bytes) {
    // For a 100-byte packet this gives the hex of the first 32 bytes followed by "... (100
    // bytes)".
    constexpr std::size_t kShown = 32;
    if (bytes.size() <= kShown) {
        return io::toHex(bytes);
    }
    return io::toHex(io::Bytes(bytes.begin(), bytes.begin() + kShown)) + "... (" +
           std::to_string(bytes.size()) + " bytes)";
}

void trustCa(const HubAddress& hub) {
    // The library's trust store reads SSL_CERT_FILE whenever it opens a TLS connection.
    if (!hub.caFile.empty()) {
        // setenv changes the whole process's environment. A later hub without a CA leaves the
        // earlier value in place.
        setenv("SSL_CERT_FILE", hub.caFile.c_str(), 1);
    }
}

}  // namespace

// What the listeners share with the session. Listener threads hold it by shared pointer, so it
// outlives the session; `client` may be used by a listener only while it is counted in
// `responders`, and the session waits for that count to fall to zero before the client goes.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    // Payloads from the current board's response topic, in arrival order; filled by onResponse and
    // taken by nextAnswer.
    std::deque<std::string> answers;
    std::deque<std::string> discoveryAnswers;
    // The three topic names are changed by useBoard under the mutex, so the listeners always
    // compare against the current board.
    std::string responseTopic;
    std::string heartbeatTopic;
    std::string heartbeatResponseTopic;
    std::string transportError;  // set once the library reports its connection broken
    // Set by the destructor so that no new heartbeat reply starts after shutdown has begun.
    bool closing = false;
    // Heartbeat replies in flight; each one uses client outside the lock.
    int responders = 0;
    vex::pubsub::Client* client = nullptr;
    // Copied from the session options in the constructor, because heartbeat replies run without
    // access to State.
    milliseconds acknowledgeTimeout{5000};

    // Atomic because the public getters and setAnswerHeartbeats use these without taking the
    // mutex.
    std::atomic<bool> answerHeartbeats{true};
    std::atomic<int> pings{0};
    std::atomic<int> heartbeatAnswers{0};

    void onResponse(const std::string& topic, const std::string& payload) {
        std::lock_guard<std::mutex> lock(mutex);
        // After a switch of boards, late answers of the previous one do not belong here.
        if (topic == responseTopic) {
            // Every queued answer wakes all waiters; nextAnswer's predicate then decides whether
            // it has something to take.
            answers.push_back(payload);
            changed.notify_all();
        }
    }

    // Discovery answers are not filtered by topic: the discovery listener is subscribed to a
    // single topic and only once.
    void onDiscovery(const std::string&, const std::string& payload) {
        std::lock_guard<std::mutex> lock(mutex);
        discoveryAnswers.push_back(payload);
        changed.notify_all();
    }

    // Runs on a listener thread of its own, so waiting for the acknowledgement holds up nobody.
    void onHeartbeat(const std::string& topic, const std::string&) {
        // Takes the reply topic and the client under the lock, then publishes outside it. Waiting
        // for the acknowledgement therefore blocks neither the other listeners nor nextAnswer, and
        // counting itself in responders keeps the client alive until it is done.
        std::string replyTopic;
        vex::pubsub::Client* replier = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (topic != heartbeatTopic) {
                return;
            }
            // Pings are counted even when they go unanswered, so the counter shows that the board
            // is still sending them.
            ++pings;
            if (!answerHeartbeats || closing || client == nullptr) {
                return;
            }
            ++responders;
            replier = client;
            replyTopic = heartbeatResponseTopic;
        }
        try {
            auto confirmed = replier->publish(replyTopic, kHeartbeatAnswer);
            // An answer counts only if the service confirms it within the acknowledgement
            // time-out.
            if (confirmed.wait_for(acknowledgeTimeout) && confirmed.get()) {
                ++heartbeatAnswers;
            }
        } catch (const std::exception&) {
            // A heartbeat answer that cannot be sent is the board's problem to notice.
        }
        std::lock_guard<std::mutex> lock(mutex);
        --responders;
        // Wakes the destructor, which waits for responders to reach zero.
        changed.notify_all();
    }

    // Rethrows the exception only to read its message. The stored text wakes nextAnswer through
    // its predicate and makes throwIfBroken fail the next publish or subscribe. A later error
    // replaces an earlier one.
    void onTransportError(std::exception_ptr error) {
        std::string text = "the connection to the publish/subscribe service broke";
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text += ": " + std::string(e.what());
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(mutex);
        transportError = text;
        changed.notify_all();
    }
};

struct HostSession::State {
    HubAddress hub;
    Options options;
    vex::pubsub::VexToken token;
    // Shared so that listener callbacks can hold it through a weak_ptr; a callback that arrives
    // after the session is gone finds nothing and does nothing.
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::unique_ptr<vex::pubsub::Client> client;
    std::string board;
    std::shared_ptr<vex::pubsub::TopicListener> responseListener;
    std::shared_ptr<vex::pubsub::TopicListener> heartbeatListener;
    std::shared_ptr<vex::pubsub::TopicListener> discoveryListener;
    // Starts at 0, so the first request gets the id 1.
    uint8_t lastUniqueId = 0;
    // Set by a time-out request: the board's next IO read may take this long, so the next IO
    // answer is waited for a little longer than that.
    std::optional<milliseconds> nextIoWait;

    // Example: answerTimeout 15000 and a time-out request for 30000 give 35000 for the next IO
    // answer only; after that it is 15000 again. A 1000 ms time-out gives max(15000, 6000), which
    // is 15000.
    milliseconds takeIoWait() {
        milliseconds wait = options.answerTimeout;
        if (nextIoWait) {
            wait = std::max(wait, *nextIoWait + milliseconds(5000));
            nextIoWait.reset();
        }
        return wait;
    }

    // For user "ann" and base "discovery" this is "/ann/pi/discovery". There is no board segment,
    // unlike boardTopic.
    std::string discoveryTopic(const std::string& base) const {
        return "/" + token.getUser() + "/pi/" + base;
    }

    void throwIfBroken() {
        std::lock_guard<std::mutex> lock(inbox->mutex);
        if (!inbox->transportError.empty()) {
            throw HostError(Failure::Hub, inbox->transportError);
        }
    }

    // Refuses to publish after a transport error. Otherwise it fails in one of two ways: no
    // confirmation within acknowledgeTimeout, or a confirmation that reports refusal.
    void publish(const std::string& topic, const std::string& message) {
        throwIfBroken();
        auto confirmed = client->publish(topic, message);
        if (!confirmed.wait_for(options.acknowledgeTimeout)) {
            throw HostError(Failure::Hub, "the service did not confirm the message on " + topic +
                                              " within " + millisText(options.acknowledgeTimeout));
        }
        if (!confirmed.get()) {
            throw HostError(Failure::Hub, "the service refused the message on " + topic);
        }
    }

    std::shared_ptr<vex::pubsub::TopicListener> subscribe(
        const std::string& topic, vex::pubsub::TopicListener::Callback callback) {
        throwIfBroken();
        auto listener = std::make_shared<vex::pubsub::TopicListener>(topic, std::move(callback));
        auto confirmed = client->subscribe(topic, listener);
        if (!confirmed.wait_for(options.acknowledgeTimeout) || !confirmed.get()) {
            // The library keeps the listener registered; take it back so nothing half-subscribed
            // stays behind.
            client->unsubscribe(topic, listener);
            throw HostError(Failure::Hub,
                            "the service did not confirm the subscription to " + topic);
        }
        return listener;
    }

    // Waits at most acknowledgeTimeout and ignores the outcome; the listener pointer is reset
    // either way.
    void unsubscribe(std::shared_ptr<vex::pubsub::TopicListener>& listener) {
        if (!listener) {
            return;
        }
        // Best effort: a lost unsubscription only means a few stray messages, which the inbox
        // drops by topic.
        auto done = client->unsubscribe(listener->getTopic(), listener);
        done.wait_for(options.acknowledgeTimeout);
        listener.reset();
    }

    void requireBoard() const {
        if (board.empty()) {
            throw HostError(Failure::Usage, "no board chosen: discover one and pick it by serial");
        }
    }

    uint8_t nextUniqueId() {
        // Cycles 1 to 255 and skips 0 (255 is followed by 1), because ioRequest accepts a response
        // with id 0 as the answer to any request.
        lastUniqueId = lastUniqueId == 255 ? 1 : lastUniqueId + 1;
        return lastUniqueId;
    }
};

// Needs string values for ws_url and login_url, both non-empty; ca is optional but must be a
// string if present. Every failure is reported as a hub failure.
HubAddress HubAddress::fromHubFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw HostError(Failure::Hub, "cannot read the hub file " + path);
    }
    std::stringstream text;
    text << file.rdbuf();
    try {
        Poco::JSON::Parser parser;
        const auto root = parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
        const auto text = [&](const std::string& key) {
            if (!root->has(key) || !root->get(key).isString()) {
                throw HostError(Failure::Hub,
                                "the hub file " + path + " has no text \"" + key + "\"");
            }
            return root->getValue<std::string>(key);
        };
        HubAddress hub;
        hub.wsUrl = text("ws_url");
        hub.loginUrl = text("login_url");
        if (root->has("ca")) {
            hub.caFile = text("ca");
        }
        if (hub.wsUrl.empty() || hub.loginUrl.empty()) {
            throw HostError(Failure::Hub,
                            "the hub file " + path + " has an empty ws_url or login_url");
        }
        return hub;
    } catch (const HostError&) {
        throw;
    } catch (const Poco::Exception& e) {
        throw HostError(Failure::Hub,
                        "the hub file " + path + " is not readable: " + e.displayText());
    } catch (const std::exception& e) {
        throw HostError(Failure::Hub, "the hub file " + path + " is not readable: " + e.what());
    }
}

vex::pubsub::VexToken HostSession::login(const HubAddress& hub, const std::string& user,
                                         const std::string& password) {
    // The CA must be set before the login service's TLS connection is opened. Wrong credentials
    // get a message of their own, apart from other login failures.
    trustCa(hub);
    try {
        vex::pubsub::AuthNzClient authnz(hub.loginUrl);
        return authnz.login(vex::pubsub::UserPasswordCredentials(user, password));
    } catch (const vex::pubsub::VexBadCredentialsException&) {
        throw HostError(Failure::Hub,
                        "login refused for user " + user + ": wrong user name or password");
    } catch (const Poco::Exception& e) {
        throw HostError(Failure::Hub, "login at " + hub.loginUrl + " failed: " + e.displayText());
    } catch (const std::exception& e) {
        throw HostError(Failure::Hub, "login at " + hub.loginUrl + " failed: " + e.what());
    }
}

HostSession::HostSession(const HubAddress& hub, vex::pubsub::VexToken token)
    : HostSession(hub, std::move(token), Options{}) {}

// Order matters here: the options are copied into the inbox, the CA is set, the client is created
// and the error observer installed, and then the connection is made within connectTimeout. Only
// after connecting is inbox->client set, under the lock, so a heartbeat cannot reply through a
// client that is not connected. An exception while connecting is treated as not connected.
HostSession::HostSession(const HubAddress& hub, vex::pubsub::VexToken token, Options options)
    : _state(std::make_shared<State>()) {
    State& s = *_state;
    s.hub = hub;
    s.options = options;
    s.token = std::move(token);
    s.inbox->acknowledgeTimeout = options.acknowledgeTimeout;
    s.inbox->answerHeartbeats = options.answerHeartbeats;
    trustCa(hub);
    try {
        s.client = std::make_unique<vex::pubsub::Client>(
            vex::pubsub::Client::Options{{"service.url", hub.wsUrl}, {"authnz.url", hub.loginUrl}});
    } catch (const std::exception& e) {
        throw HostError(Failure::Hub, "the service address " + hub.wsUrl + " or " + hub.loginUrl +
                                          " is malformed: " + e.what());
    }
    std::weak_ptr<Inbox> inbox = s.inbox;
    s.client->setErrorObserver([inbox](std::exception_ptr error) {
        if (auto alive = inbox.lock()) {
            alive->onTransportError(error);
        }
    });
    bool connected = false;
    try {
        auto result = s.client->connectToPubSubServer(s.token);
        connected = result.wait_for(options.connectTimeout) && result.get();
    } catch (const std::exception&) {
        connected = false;
    }
    if (!connected) {
        throw HostError(Failure::Hub, "could not connect to the publish/subscribe service at " +
                                          hub.wsUrl + " within " +
                                          millisText(options.connectTimeout));
    }
    std::lock_guard<std::mutex> lock(s.inbox->mutex);
    s.inbox->client = s.client.get();
}

// Marks the inbox closing, waits until no heartbeat reply is using the client, clears the inbox's
// pointer and only then destroys the client. This keeps the listener threads from touching a
// destroyed client.
HostSession::~HostSession() {
    State& s = *_state;
    {
        std::unique_lock<std::mutex> lock(s.inbox->mutex);
        s.inbox->closing = true;
        s.inbox->changed.wait(lock, [&] { return s.inbox->responders == 0; });
        s.inbox->client = nullptr;
    }
    s.client.reset();
}

const std::string& HostSession::user() const {
    return _state->token.getUser();
}

const HostSession::Options& HostSession::options() const {
    return _state->options;
}

std::vector<std::string> HostSession::discoverRaw(const std::string& message, milliseconds wait) {
    State& s = *_state;
    // The discovery listener is subscribed on the first discovery and kept for the rest of the
    // session.
    if (!s.discoveryListener) {
        std::weak_ptr<Inbox> inbox = s.inbox;
        s.discoveryListener =
            s.subscribe(s.discoveryTopic("discovery_response"),
                        [inbox](const std::string& topic, const std::string& payload) {
                            if (auto alive = inbox.lock())
                                alive->onDiscovery(topic, payload);
                        });
    }
    {
        std::lock_guard<std::mutex> lock(s.inbox->mutex);
        // Cleared before publishing so that late answers to an earlier discovery do not count for
        // this one.
        s.inbox->discoveryAnswers.clear();
    }
    s.publish(s.discoveryTopic("discovery"), message);
    const auto deadline = Clock::now() + wait;
    std::unique_lock<std::mutex> lock(s.inbox->mutex);
    // Every wakeup from an answer just waits again, so the call always lasts the full wait and
    // collects every answer that arrives in that time.
    while (s.inbox->changed.wait_until(lock, deadline) != std::cv_status::timeout) {
    }
    std::vector<std::string> answers(s.inbox->discoveryAnswers.begin(),
                                     s.inbox->discoveryAnswers.end());
    s.inbox->discoveryAnswers.clear();
    return answers;
}

// Drops answers that BoardInfo::parse rejects and any repeat of a serial, keeping the order in
// which the boards first answered.
std::vector<BoardInfo> HostSession::discover(milliseconds wait, const std::string& hostVersion) {
    std::vector<BoardInfo> boards;
    std::set<std::string> seen;
    for (const auto& text : discoverRaw(hostVersion, wait)) {
        auto board = BoardInfo::parse(text);
        if (board && seen.insert(board->serial).second) {
            boards.push_back(std::move(*board));
        }
    }
    return boards;
}

void HostSession::useBoard(const std::string& serial) {
    State& s = *_state;
    // The serial becomes one segment of a topic path, so empty serials and serials containing '/'
    // are refused. Choosing the board already in use changes nothing.
    if (serial.empty() || serial.find('/') != std::string::npos) {
        throw HostError(Failure::Usage, "'" + serial + "' is not a board serial number");
    }
    if (serial == s.board) {
        return;
    }
    // The old board's listeners go first. The topics are switched and old answers cleared under
    // the lock, and only then are the new listeners subscribed, so late messages from the old
    // board are dropped by topic.
    s.unsubscribe(s.responseListener);
    s.unsubscribe(s.heartbeatListener);
    {
        std::lock_guard<std::mutex> lock(s.inbox->mutex);
        s.board = serial;
        s.inbox->answers.clear();
        s.inbox->responseTopic = boardTopic("response");
        s.inbox->heartbeatTopic = boardTopic("heartbeat");
        s.inbox->heartbeatResponseTopic = boardTopic("heartbeat_response");
    }
    std::weak_ptr<Inbox> inbox = s.inbox;
    s.responseListener = s.subscribe(boardTopic("response"),
                                     [inbox](const std::string& topic, const std::string& payload) {
                                         if (auto alive = inbox.lock())
                                             alive->onResponse(topic, payload);
                                     });
    s.heartbeatListener = s.subscribe(
        boardTopic("heartbeat"), [inbox](const std::string& topic, const std::string& payload) {
            if (auto alive = inbox.lock())
                alive->onHeartbeat(topic, payload);
        });
}

const std::string& HostSession::board() const {
    return _state->board;
}

std::string HostSession::boardTopic(const std::string& base) const {
    // For user "ann", board "abc" and base "response" this is "/ann/pi/abc/response".
    return "/" + user() + "/pi/" + _state->board + "/" + base;
}

void HostSession::sendRequest(const std::string& message) {
    _state->requireBoard();
    _state->publish(boardTopic("request"), message);
}

// Returns nullopt on time-out. Answers queued before a transport error are still handed out first;
// the error is thrown only once the queue is empty.
std::optional<std::string> HostSession::nextAnswer(milliseconds timeout) {
    Inbox& inbox = *_state->inbox;
    std::unique_lock<std::mutex> lock(inbox.mutex);
    const bool arrived = inbox.changed.wait_for(
        lock, timeout, [&] { return !inbox.answers.empty() || !inbox.transportError.empty(); });
    if (!arrived) {
        return std::nullopt;
    }
    if (inbox.answers.empty()) {
        throw HostError(Failure::Hub, inbox.transportError);
    }
    std::string answer = std::move(inbox.answers.front());
    inbox.answers.pop_front();
    return answer;
}

std::size_t HostSession::discardAnswers() {
    Inbox& inbox = *_state->inbox;
    std::lock_guard<std::mutex> lock(inbox.mutex);
    const std::size_t count = inbox.answers.size();
    inbox.answers.clear();
    return count;
}

std::optional<std::string> HostSession::exchange(const std::string& message) {
    // Clearing first keeps a late answer to an earlier request from being taken as the answer to
    // this one.
    discardAnswers();
    sendRequest(message);
    return nextAnswer(_state->options.answerTimeout);
}

namespace {

// The answer to a request that must be answered, parsed; the failures name the request.
Answer requireAnswer(const std::optional<std::string>& message, const std::string& request,
                     const std::string& board, milliseconds timeout) {
    // No answer is a NoAnswer failure. An answer that cannot be parsed is a BadAnswer failure,
    // quoting its first 80 characters.
    if (!message) {
        throw HostError(Failure::NoAnswer, "board " + board + " did not answer request " + request +
                                               " within " + millisText(timeout));
    }
    auto answer = Answer::parse(*message);
    if (!answer) {
        throw HostError(Failure::BadAnswer, "board " + board + " answered request " + request +
                                                " with an unreadable message: '" +
                                                message->substr(0, 80) + "'");
    }
    return *answer;
}

std::string requireText(const Answer& answer, const std::string& request) {
    if (answer.kind != Answer::Kind::Text) {
        throw HostError(Failure::BadAnswer,
                        "request " + request + " was answered with bytes, not text");
    }
    return answer.text;
}

uint8_t requireStatus(const Answer& answer, const std::string& request) {
    auto status = answer.statusByte();
    if (!status) {
        throw HostError(Failure::BadAnswer,
                        "request " + request + " was not answered with a status byte");
    }
    return *status;
}

}  // namespace

std::string HostSession::availability(const std::string& hostVersion) {
    const auto answer =
        requireAnswer(exchange("04" + hostVersion), "04", board(), _state->options.answerTimeout);
    return requireText(answer, "04");
}

bool HostSession::openIo() {
    const auto answer = requireAnswer(exchange("05"), "05", board(), _state->options.answerTimeout);
    const uint8_t status = requireStatus(answer, "05");
    // Status 0 means opened and 1 means not opened; any other value is a malformed answer.
    if (status > 1) {
        throw HostError(Failure::BadAnswer, "request 05 was answered with status " +
                                                std::to_string(status) + ", neither 0 nor 1");
    }
    return status == 0;
}

void HostSession::closeIo() {
    discardAnswers();
    sendRequest("06");
    // The board handles each message on a thread of its own and does not answer this one, so a
    // request sent at once could overtake it there (a "connect" straight after would then be
    // closed again). A moment's pause lets the close take hold first.
    std::this_thread::sleep_for(kCloseSettle);
}

ShellResult HostSession::shell(const std::string& commandLine) {
    const auto answer =
        requireAnswer(exchange("07" + commandLine), "07", board(), _state->options.answerTimeout);
    return ShellResult::parse(requireText(answer, "07"));
}

io::Bytes HostSession::ioPacket(const io::Bytes& packet) {
    // Sends the caller's packet as it is: no unique id is set and late answers are not skipped,
    // unlike ioRequest. The wait is taken before sending, so a pending longer time-out applies to
    // this answer.
    const milliseconds wait = _state->takeIoWait();
    discardAnswers();
    sendRequest("08" + encodeBase64(packet));
    const auto answer = requireAnswer(nextAnswer(wait), "08", board(), wait);
    if (answer.kind != Answer::Kind::Bytes) {
        throw HostError(Failure::BadAnswer,
                        "request 08 was answered with text: '" + answer.text + "'");
    }
    return answer.bytes;
}

io::Response HostSession::ioRequest(io::Request request) {
    State& s = *_state;
    // The board's response must carry the request's id or 0. A response with another id is an
    // earlier request's late answer; it is drained and the wait starts again. Example: id 7 is
    // sent and id 6 comes back, so stale becomes 1 and a stray byte is sent; the response with id
    // 7 then follows. The ninth stale answer is an error.
    request.uniqueId = s.nextUniqueId();
    const milliseconds wait = s.takeIoWait();
    discardAnswers();
    sendRequest("08" + encodeBase64(io::encodeRequest(request)));
    auto deadline = Clock::now() + wait;
    int stale = 0;
    for (;;) {
        // After the deadline, left is negative; clamping it to zero makes nextAnswer check the
        // queue once and then report the time-out.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        const auto message = nextAnswer(std::max(left, milliseconds(0)));
        const auto answer = requireAnswer(message, "08", s.board, wait);
        if (answer.kind != Answer::Kind::Bytes) {
            throw HostError(Failure::BadAnswer,
                            "request 08 was answered with text: '" + answer.text + "'");
        }
        auto response = io::decodeResponse(answer.bytes);
        if (!response) {
            throw HostError(
                Failure::BadAnswer,
                "the board relayed bytes that are no IO response: " + shortHex(answer.bytes));
        }
        if (response->uniqueId == request.uniqueId || response->uniqueId == 0) {
            return std::move(*response);
        }
        // The late answer of an earlier request whose answer missed the board's read: the board
        // relays one message per request, so ours now waits behind it on the board's link. A
        // lone stray byte, which the IO server drops without answering, makes the board relay
        // it, and leaves the link in step again.
        if (++stale > kMaxStaleAnswers) {
            throw HostError(Failure::BadAnswer,
                            "the board keeps relaying answers to earlier requests");
        }
        sendRequest("08" + encodeBase64(kStrayByte));
        // Each stray byte gets the full wait again, so one request can take up to
        // (kMaxStaleAnswers + 1) times wait.
        deadline = Clock::now() + wait;
    }
}

void HostSession::setIoTimeout(uint32_t ms) {
    io::Bytes value;
    // Only status 0 counts as accepted. After that, nextIoWait makes takeIoWait lengthen the wait
    // for the next IO answer.
    io::appendU32(value, ms);
    const auto answer = requireAnswer(exchange("10" + encodeBase64(value)), "10", board(),
                                      _state->options.answerTimeout);
    const uint8_t status = requireStatus(answer, "10");
    if (status != 0) {
        throw HostError(Failure::Refused,
                        "the board refused the time-out (status " + std::to_string(status) + ")");
    }
    _state->nextIoWait = milliseconds(ms);
}

bool HostSession::deployEnabled() {
    const auto answer = requireAnswer(exchange("12"), "12", board(), _state->options.answerTimeout);
    const uint8_t status = requireStatus(answer, "12");
    // Here status 1 means enabled and 0 disabled, the opposite of openIo's reading of the same
    // byte values.
    if (status > 1) {
        throw HostError(Failure::BadAnswer, "request 12 was answered with " +
                                                std::to_string(status) + ", neither 0 nor 1");
    }
    return status == 1;
}

std::string HostSession::missingLibraries() {
    return requireText(requireAnswer(exchange("13"), "13", board(), _state->options.answerTimeout),
                       "13");
}

std::string HostSession::displayUserName() {
    return requireText(requireAnswer(exchange("14"), "14", board(), _state->options.answerTimeout),
                       "14");
}

void HostSession::setAnswerHeartbeats(bool answer) {
    // Read by onHeartbeat on each ping, so the change applies from the next ping on.
    _state->inbox->answerHeartbeats = answer;
}

int HostSession::heartbeatPings() const {
    return _state->inbox->pings;
}

int HostSession::heartbeatAnswers() const {
    return _state->inbox->heartbeatAnswers;
}

}  // namespace zk::host
