// Answers to remote hosts looking for the user's boards.
#include "agent/discovery.h"

#include <mutex>

#include "agent/discoveryStatus.h"
#include "agent/topicNames.h"
#include "rpishared/zklogger.h"
#include "rpishared/zkversion.h"

std::string discoveryTopic(const std::string& user, const std::string& base) {
    return "/" + user + "/pi/" + base;
}

void answerDiscovery(const std::string& topic, const std::string& message, const std::string& name,
                     pubsubClient& client, ioConnection& io,
                     std::chrono::system_clock::time_point sessionExpiry) {
    zkdebug::print(zklogger(), "\ndiscoveryCallback called topic = ||%||, message = ||%\n", topic,
                   message);
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(io._mutex);
        open = io.isConnected();
    }
    // An empty code means the message was not a version, and nothing is published. For a board
    // named "lab" that is free, the answer is serial + "&lab&" + its version + "&1;". The serial
    // is in the text because the per-user topic carries none.
    const std::string code = discoveryStatus(message, sessionExpiry, open);
    if (code.empty()) {
        return;
    }
    client.publish(discoveryTopic(client.user(), topicName::kDiscoveryResponse),
                   client.serial() + "&" + name + "&" + zkversion::getString() + "&" + code + ";");
}
