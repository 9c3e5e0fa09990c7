// A pubsubClient that keeps what the agent publishes instead of sending it, so request handling
// can be tested without a service.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "agent/pubsubClient.h"

namespace agenttest {

class RecordingClient : public pubsubClient {
public:
    RecordingClient(std::string user, std::string serial)
        : pubsubClient(std::move(user), std::move(serial)) {}

    void publish(const std::string& topic, const std::string& message) override {
        std::lock_guard<std::mutex> lock(_recordMutex);
        _published.emplace_back(topic, message);
    }

    // Everything published since the last call, in order.
    std::vector<std::pair<std::string, std::string>> take() {
        std::lock_guard<std::mutex> lock(_recordMutex);
        return std::exchange(_published, {});
    }

private:
    std::mutex _recordMutex;
    std::vector<std::pair<std::string, std::string>> _published;
};

}  // namespace agenttest
