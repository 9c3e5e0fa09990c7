// A board that is only a publish/subscribe client, for tests of the host against answers no real
// agent would give: it answers discovery and requests with whatever the test scripts, and can
// ping the host's heartbeat.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vex/pubsub/Client.h"
#include "zk/host/HostSession.h"

namespace zktest {

class FakeBoard {
public:
    using Answerer = std::function<std::optional<std::string>(const std::string& request)>;

    // Logs in as `user` and listens on the discovery and request topics of `serial`.
    FakeBoard(const zk::host::HubAddress& hub, const std::string& user, const std::string& password,
              std::string serial);
    ~FakeBoard();

    // What discovery is answered with (nothing: no answer); may be called again.
    void answerDiscovery(std::optional<std::string> answer);
    // How requests are answered; each request is also recorded.
    void answerRequests(Answerer answerer);
    std::vector<std::string> requests();

    // Publishes "ping" on the heartbeat topic and waits for a message on heartbeat_response.
    std::optional<std::string> ping(std::chrono::milliseconds wait);

    std::string topic(const std::string& base) const;

private:
    void publish(const std::string& topic, const std::string& message);
    void listen(const std::string& topic, vex::pubsub::TopicListener::Callback callback);

    std::string _user;
    std::string _serial;
    std::unique_ptr<vex::pubsub::Client> _client;
    std::vector<std::shared_ptr<vex::pubsub::TopicListener>> _listeners;

    // Listener threads may start after the board is gone: they check in here first, and the
    // destructor waits until those inside have left.
    struct Gate {
        std::mutex mutex;
        std::condition_variable left;
        bool closed = false;
        int inside = 0;
    };
    std::shared_ptr<Gate> _gate = std::make_shared<Gate>();

    std::mutex _mutex;
    std::condition_variable _changed;
    std::optional<std::string> _discoveryAnswer;
    Answerer _answerer;
    std::vector<std::string> _requests;
    std::vector<std::string> _heartbeatAnswers;
};

}  // namespace zktest
