// The scripted board's client side.
#include "fake_board.h"

#include <stdexcept>

namespace zktest {

FakeBoard::FakeBoard(const zk::host::HubAddress& hub, const std::string& user,
                     const std::string& password, std::string serial)
    : _user(user), _serial(std::move(serial)) {
    // The constructor logs in, connects, then subscribes to three topics; it throws if the
    // connection is not confirmed within 20 seconds or if any subscription fails.
    auto token = zk::host::HostSession::login(hub, user, password);
    _client = std::make_unique<vex::pubsub::Client>(
        vex::pubsub::Client::Options{{"service.url", hub.wsUrl}, {"authnz.url", hub.loginUrl}});
    auto connected = _client->connectToPubSubServer(token);
    if (!connected.wait_for(std::chrono::seconds(20)) || !connected.get()) {
        throw std::runtime_error("the fake board could not connect");
    }
    // Discovery uses the user-wide topic, not one for the serial; the answer is copied under the
    // lock and published after it is released, so _mutex is never held during a publish.
    listen("/" + _user + "/pi/discovery", [this](const std::string&, const std::string&) {
        std::optional<std::string> answer;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            answer = _discoveryAnswer;
        }
        if (answer) {
            publish("/" + _user + "/pi/discovery_response", *answer);
        }
    });
    // Every request is recorded even when no answerer is set, and an answerer that returns nullopt
    // leaves the request unanswered.
    listen(topic("request"), [this](const std::string&, const std::string& message) {
        Answerer answerer;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _requests.push_back(message);
            answerer = _answerer;
        }
        if (answerer) {
            if (auto answer = answerer(message)) {
                publish(topic("response"), *answer);
            }
        }
    });
    listen(topic("heartbeat_response"), [this](const std::string&, const std::string& message) {
        std::lock_guard<std::mutex> lock(_mutex);
        _heartbeatAnswers.push_back(message);
        // This wakes ping, which waits for this list to grow.
        _changed.notify_all();
    });
}

FakeBoard::~FakeBoard() {
    // After the gate closes, later listener calls return at once, and the wait lets calls already
    // inside finish before _mutex and _client are destroyed.
    std::unique_lock<std::mutex> lock(_gate->mutex);
    _gate->closed = true;
    _gate->left.wait(lock, [&] { return _gate->inside == 0; });
}

void FakeBoard::listen(const std::string& topic, vex::pubsub::TopicListener::Callback callback) {
    // The lambda holds its own shared_ptr to the gate, so a late call from the client still finds
    // a live gate after the board is gone.
    auto gated = [gate = _gate, callback](const std::string& t, const std::string& message) {
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            if (gate->closed)
                return;
            ++gate->inside;
        }
        callback(t, message);
        std::lock_guard<std::mutex> lock(gate->mutex);
        --gate->inside;
        gate->left.notify_all();
    };
    auto listener = std::make_shared<vex::pubsub::TopicListener>(topic, gated);
    auto subscribed = _client->subscribe(topic, listener);
    if (!subscribed.wait_for(std::chrono::seconds(5)) || !subscribed.get()) {
        throw std::runtime_error("the fake board could not subscribe to " + topic);
    }
    // The listeners are kept for the board's whole lifetime.
    _listeners.push_back(listener);
}

void FakeBoard::publish(const std::string& topic, const std::string& message) {
    // A publish not confirmed within 5 seconds is not reported.
    _client->publish(topic, message).wait_for(std::chrono::seconds(5));
}

std::string FakeBoard::topic(const std::string& base) const {
    // With user "ann", serial "123" and base "request", the topic is "/ann/pi/123/request".
    return "/" + _user + "/pi/" + _serial + "/" + base;
}

void FakeBoard::answerDiscovery(std::optional<std::string> answer) {
    std::lock_guard<std::mutex> lock(_mutex);
    _discoveryAnswer = std::move(answer);
}

void FakeBoard::answerRequests(Answerer answerer) {
    std::lock_guard<std::mutex> lock(_mutex);
    _answerer = std::move(answerer);
}

std::vector<std::string> FakeBoard::requests() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

std::optional<std::string> FakeBoard::ping(std::chrono::milliseconds wait) {
    std::size_t before;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The count is taken before publishing, so only an answer arriving after this ping counts:
        // with 2 already recorded, the 3rd is returned, and if none comes within `wait` the result
        // is nullopt.
        before = _heartbeatAnswers.size();
    }
    publish(topic("heartbeat"), "ping");
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_changed.wait_for(lock, wait, [&] { return _heartbeatAnswers.size() > before; })) {
        return std::nullopt;
    }
    return _heartbeatAnswers.back();
}

}  // namespace zktest
