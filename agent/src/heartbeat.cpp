// The heartbeat thread.
#include "agent/heartbeat.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "agent/shutdownSignal.h"
#include "agent/topicNames.h"
#include "rpishared/zklogger.h"

namespace {

using namespace std::chrono_literals;

// With the strict comparison below, 45 seconds less one nanosecond means a ping once a full 45
// seconds have passed since the last publish.
constexpr auto kSilenceBeforePing = 44999999999ns;
constexpr auto kAnswerWait = 5s;
constexpr auto kTick = 2s;

}  // namespace

void heartbeat(pubsubClient& client, ioConnection& io, stopLatch& stop) {
    zkdebug::print(zklogger(), "started heartbeat thread\n");
    // Owned with the listener, not by this thread: an answer arriving after the thread ended
    // still finds its flag.
    auto received = std::make_shared<std::atomic<bool>>(false);
    client.subscribe(client.fullTopic(topicName::kHeartbeatResponse),
                     [received](std::string topic, std::string message) {
                         zkdebug::print(zklogger(),
                                        "\nheartbeatCallback called topic = ||%||, message = ||%\n",
                                        topic, message);
                         *received = true;
                     });
    // SIGINT clears running and ends the loop at the next check. Teardown's latch also ends the
    // waits below early.
    while (running && !stop.stopped()) {
        bool open = false;
        {
            std::lock_guard<std::mutex> lock(io._mutex);
            open = io.isConnected();
        }
        // Any publish resets the silence, answers and discovery answers included. The ping is
        // itself a publish, so a host that answers is pinged again only after another 45 seconds.
        if (open && std::chrono::system_clock::now() - client.lastPublish() > kSilenceBeforePing) {
            *received = false;
            client.publish(client.fullTopic(topicName::kHeartbeat), "ping");
            // Waiting on the latch instead of sleeping lets teardown's join return within moments.
            if (stop.waitFor(kAnswerWait)) {
                break;
            }
            if (!*received) {
                zkdebug::print(zklogger(), "failed to receive heartbeat\n");
                std::lock_guard<std::mutex> lock(io._mutex);
                // After this close, availability and discovery checks see the connection as
                // closed.
                io.close();
            }
        }
        if (stop.waitFor(kTick)) {
            break;
        }
    }
    zkdebug::print(zklogger(), "\n heartbeat thread exiting\n");
}
