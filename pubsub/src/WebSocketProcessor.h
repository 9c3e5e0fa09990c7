// The socket end of the publish/subscribe transport: outbound frames wait in appQueue for the write
// thread, inbound frames pass through wsQueue to the downstream subscriber on the read thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "BlockingQueue.h"
#include "WebSocketClient.h"
#include "connector/http/WebSocketFrame.h"
#include "connector/reactive_streams/ReactiveStreams.h"
#include "foundation/log/Logger.h"
#include "vex/pubsub/VexToken.h"

namespace vex {
namespace pubsub {

class WebSocketProcessor
    : public connector::reactive_streams::ProcessorAPI<connector::http::WebSocketFrame,
                                                       connector::http::WebSocketFrame>,
      public std::enable_shared_from_this<WebSocketProcessor> {
public:
    using Frame = connector::http::WebSocketFrame;
    using Subscription = connector::reactive_streams::Subscription;
    using FrameSubscriber = connector::reactive_streams::SubscriberAPI<Frame>;

    // With no frame sent for this long, a keep-alive frame goes out.
    static constexpr std::chrono::seconds pingInterval{55};
    // Capacity of each queue, in frames.
    static constexpr std::uint64_t maxBufferSize = 4096;
    // How long startReactor waits for the socket to open.
    static constexpr std::chrono::seconds openWait{5};

    // Loads the system trust store into the connection's TLS context; throws
    // VexTrustStoreAccessException when it cannot be read, std::invalid_argument for a malformed
    // address. Must be owned by a std::shared_ptr.
    WebSocketProcessor(const std::string& serverAddress, const VexToken& token);
    // Closes the connection (status 1000) and joins both threads. Never call it from a callback of
    // this processor's own read thread.
    ~WebSocketProcessor() override;

    // Starts the read thread and waits up to openWait for the socket; throws
    // VexClientUnrecoverableException "WebSocket connection was not successful" when it does not
    // open. Then starts the write thread and queues the handshake ahead of every other frame.
    void startReactor();
    // What the destructor does, for an owner that cannot be sure it holds the last reference:
    // close the connection (status 1000) and join both threads. Idempotent.
    void stop();

    // --- outbound side: the stage that encodes messages
    void onSubscription(std::weak_ptr<Subscription> subscription) override;
    // Any thread; queues the frame for the write thread.
    void onNext(Frame&& frame) override;
    void onError(std::exception_ptr&& error) override;
    void onComplete() override;
    connector::Future<bool> getFuture() override;

    // --- inbound side: frames go to the subscriber on the read thread, in arrival order, with the
    // processor's mutex held (so the subscriber must not call back into this processor from there).
    void subscribe(std::shared_ptr<FrameSubscriber> subscriber) override;

private:
    class WebSocketProcessorSubscription;
    friend class WebSocketProcessorSubscription;

    // Only frames that came from upstream are paid back with new demand; the handshake is not.
    struct Outbound {
        Frame frame;
        bool fromUpstream = false;
    };

    void stopReactor(std::unique_lock<std::mutex>& lock);
    void enqueueHandshake();
    void requestFromUpstream(std::uint64_t n);

    void putFromAppQueue(Frame frame, bool fromUpstream);
    void putOnWsQueue(Frame frame);
    void deliverInbound();
    void addDemand(std::uint64_t n);
    void cancelFromDownstream();
    void done(std::unique_lock<std::mutex>& lock);

    void readLoop();
    void writeLoop();
    void onSocketOpen();
    void onSocketMessage(const char* data, std::size_t size);
    void onSocketClose(int status, const std::string& reason);
    void onSocketError(const std::string& message);

    static foundation::log::Channel _log;

    std::mutex _mutex;
    std::condition_variable _openChanged;
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _open{false};
    bool _started = false;
    bool _everOpened = false;
    bool _failed = false;
    bool _handshakeQueued = false;
    bool _initialDemandSent = false;

    std::shared_ptr<FrameSubscriber> _downstream;
    std::shared_ptr<WebSocketProcessorSubscription> _subscription;
    std::weak_ptr<Subscription> _upstream;
    std::uint64_t _demand = 0;

    const VexToken _token;
    std::unique_ptr<WebSocketClient> _client;
    BlockingQueue<Frame> _wsQueue;
    BlockingQueue<Outbound> _appQueue;
    std::thread _readThread;
    std::thread _writeThread;
};

}  // namespace pubsub
}  // namespace vex
