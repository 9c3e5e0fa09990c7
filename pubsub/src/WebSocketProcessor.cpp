// The publish/subscribe connection's threads: the read thread runs the socket and hands inbound
// frames downstream, the write thread sends queued frames (or a keep-alive when idle).
#include "WebSocketProcessor.h"

#include <exception>
#include <utility>

#include "ExceptionText.h"
#include "foundation/certificates/TrustStore.h"
#include "vex/pubsub/MessageToFromJson.h"
#include "vex/pubsub/PocoHttpUtils.h"
#include "vex/pubsub/VexClientException.h"

namespace vex {
namespace pubsub {

using connector::common::DataBuffer;
namespace rs = connector::reactive_streams;

namespace {

constexpr std::size_t kLoggedPrefix = 200;

// Wraps a protocol message produced here, such as the opening handshake, as an outbound frame.
WebSocketProcessor::Frame textFrame(const std::string& text) {
    return WebSocketProcessor::Frame(DataBuffer(text), 0);
}

}  // namespace

foundation::log::Channel WebSocketProcessor::_log("vex::pubsub::WebSocketProcessor");

constexpr std::chrono::seconds WebSocketProcessor::pingInterval;
constexpr std::uint64_t WebSocketProcessor::maxBufferSize;
constexpr std::chrono::seconds WebSocketProcessor::openWait;

// Hands demand and cancellation from the downstream subscriber to its processor; it outlives the
// processor harmlessly when the subscriber keeps it locked.
class WebSocketProcessor::WebSocketProcessorSubscription : public rs::Subscription {
public:
    // Holds the processor only weakly, so a subscriber holding this object does not keep the
    // processor alive.
    explicit WebSocketProcessorSubscription(std::weak_ptr<WebSocketProcessor> owner)
        : _owner(std::move(owner)) {}

    // After the processor is gone the request is ignored. Otherwise the demand is added and queued
    // inbound frames are delivered at once.
    void request(std::uint64_t n) override {
        ZK_LOG_DEBUG(_log,
                     "DEBUG: WebSocketProcessor::WebSocketProcessorSubscription::request called.");
        if (auto owner = _owner.lock()) {
            owner->addDemand(n);
        }
    }

    // Ends the processor's open state through done(); later inbound frames are not delivered.
    void cancel() override {
        ZK_LOG_DEBUG(_log,
                     "DEBUG: WebSocketProcessor::WebSocketProcessorSubscription::cancel called.");
        if (auto owner = _owner.lock()) {
            owner->cancelFromDownstream();
        }
    }

private:
    std::weak_ptr<WebSocketProcessor> _owner;
};

// System certificates are loaded into the client's TLS context here, before run() can build a
// stream from it. Peer checks are switched off only when insecure connections are allowed.
WebSocketProcessor::WebSocketProcessor(const std::string& serverAddress, const VexToken& token)
    : _token(token),
      _client(std::make_unique<WebSocketClient>(serverAddress)),
      _wsQueue(maxBufferSize),
      _appQueue(maxBufferSize) {
    try {
        foundation::certificates::TrustStore store;
        store.addSystemCertificates(0, false);
        foundation::certificates::attachTrustStoreToSSLCTX(store, _client->sslContext());
    } catch (const foundation::certificates::TrustStoreException& e) {
        ZK_LOG_ERROR(
            _log,
            "WebSocketProcessor constructor caught an error loading the trust store: " << e.what());
        throw VexTrustStoreAccessException("The attempt to access the system trust store failed.");
    }
    _client->setVerifyPeer(!PocoHttpUtils::insecureConnectionsAllowed());
}

// stop() closes the queues and joins both threads. Exceptions are logged because a destructor must
// not throw.
WebSocketProcessor::~WebSocketProcessor() {
    try {
        stop();
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(_log, "Exception caught: " << e.what());
    } catch (...) {
        ZK_LOG_ERROR(_log, "Exception caught: unknown exception");
    }
}

// Callbacks are installed before the read thread starts run(), which reads them. The write thread
// starts only after the open, and the handshake is queued before any upstream demand, so it is the
// first frame sent. After a failed open, the read thread is left for stop() to join.
void WebSocketProcessor::startReactor() {
    std::unique_lock<std::mutex> lock(_mutex);
    if (_started) {
        throw std::logic_error("WebSocketProcessor::startReactor called twice.");
    }
    _started = true;
    WebSocketClient::Callbacks callbacks;
    callbacks.onOpen = [this] { onSocketOpen(); };
    callbacks.onMessage = [this](const char* data, std::size_t size) {
        onSocketMessage(data, size);
    };
    callbacks.onClose = [this](int status, const std::string& reason) {
        onSocketClose(status, reason);
    };
    callbacks.onError = [this](const std::string& message) { onSocketError(message); };
    _client->setCallbacks(std::move(callbacks));
    _readThread = std::thread([this] { readLoop(); });

    // A refused or failed attempt wakes the wait early; only silence takes the whole time.
    _openChanged.wait_for(lock, openWait, [this] { return _everOpened || _failed; });
    if (!_everOpened) {
        lock.unlock();
        // Nobody will use this connection: do not leave the attempt running until destruction.
        _client->stop();
        throw VexClientUnrecoverableException("WebSocket connection was not successful");
    }
    _writeThread = std::thread([this] { writeLoop(); });
    lock.unlock();
    enqueueHandshake();
    lock.lock();
    // _handshakeQueued is set under the lock that onSubscription also reads. Whichever of the two
    // sees both an upstream and a queued handshake sends the initial demand.
    _handshakeQueued = true;
    const bool haveUpstream = !_upstream.expired();
    lock.unlock();
    if (haveUpstream) {
        // One slot of appQueue is the handshake's, so upstream may fill the rest and a put never
        // has to wait for the write thread.
        requestFromUpstream(maxBufferSize - 1);
    }
}

void WebSocketProcessor::stop() {
    std::unique_lock<std::mutex> lock(_mutex);
    stopReactor(lock);
}

// n == maxBufferSize - 1 marks the initial request. _initialDemandSent lets it go out once even
// when startReactor and onSubscription both reach it. Upstream is called without _mutex held, so
// whatever it does in response can take that lock.
void WebSocketProcessor::requestFromUpstream(std::uint64_t n) {
    std::shared_ptr<Subscription> upstream;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (n == maxBufferSize - 1) {
            if (_initialDemandSent) {
                return;
            }
            _initialDemandSent = true;
        }
        upstream = _upstream.lock();
    }
    if (upstream) {
        upstream->request(n);
    }
}

// The first caller does the work. Later callers return at once, even while the first is still
// joining. Threads are joined with the lock released because the read thread's callbacks take
// _mutex. The lock is reacquired before returning, as the caller's lock expects.
void WebSocketProcessor::stopReactor(std::unique_lock<std::mutex>& lock) {
    ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::stopReactor has been initiated");
    if (_stopping.exchange(true)) {
        return;
    }
    const bool everOpened = _everOpened;
    lock.unlock();
    if (everOpened) {
        // An opened connection gets a normal closing handshake (1000). An attempt that never
        // opened is simply dropped.
        _client->close(1000, "");
    } else {
        _client->stop();
    }
    // Releases a read thread waiting to queue an inbound frame and the write thread's wait.
    _wsQueue.close();
    _appQueue.close();
    if (_readThread.joinable()) {
        ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::stopReactor about to join read thread.");
        // A thread cannot join itself; std::thread::join throws in that case, so the thread is
        // detached instead.
        if (_readThread.get_id() == std::this_thread::get_id()) {
            ZK_LOG_ERROR(_log,
                         "WebSocketProcessor destroyed on its own read thread; detaching it.");
            _readThread.detach();
        } else {
            _readThread.join();
        }
    }
    if (_writeThread.joinable()) {
        ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::stopReactor about to join write thread.");
        _writeThread.join();
    }
    lock.lock();
}

void WebSocketProcessor::enqueueHandshake() {
    // fromUpstream is false, so sending the handshake does not request a replacement frame from
    // upstream.
    putFromAppQueue(textFrame(MessageToFromJson::openConnectionMessage(_token)), false);
}

void WebSocketProcessor::readLoop() {
    ZK_LOG_DEBUG(_log, "WebSocketProcessor starting read thread.");
    try {
        // Callbacks run on this thread. An exception from run(), such as a second call, is
        // reported like a socket failure.
        _client->run();
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(_log, "WebSocketProcessor read thread ended with: " << e.what());
        onSocketError(e.what());
    }
}

void WebSocketProcessor::writeLoop() {
    ZK_LOG_DEBUG(_log, "WebSocketProcessor starting write thread.");
    const std::string keepAlive = MessageToFromJson::keepAliveMessage(_token);
    while (!_stopping) {
        Outbound next;
        // Waits at most pingInterval. Timing out without a frame sends a keep-alive instead, and a
        // closed queue ends the loop.
        const auto result = _appQueue.take(pingInterval, next);
        if (result == BlockingQueue<Outbound>::TakeResult::Closed || _stopping) {
            break;
        }
        const bool taken = result == BlockingQueue<Outbound>::TakeResult::Taken;
        // An ended connection stops asking for more, so later requests wait upstream for the
        // next connection instead of being thrown away here.
        if (taken && next.fromUpstream && _open) {
            // Each upstream frame taken asks for exactly one more, so outstanding upstream demand
            // never exceeds the free slots. For example, with a capacity of 8, 7 are requested at
            // first and every frame taken is replaced by one request.
            requestFromUpstream(1);
        }
        // Sending waits for the read thread's I/O loop, so it must not hold the mutex that the
        // read thread's callbacks take.
        if (!_open) {
            // A frame taken while the connection is not open is dropped.
            continue;
        }
        bool sent;
        if (taken) {
            ZK_LOG_DEBUG(_log, "WebSocketProcessor write thread about to send: "
                                   << next.frame.prefix(kLoggedPrefix));
            sent = _client->sendText(next.frame.data().data(), next.frame.size());
        } else {
            ZK_LOG_DEBUG(_log, "WebSocketProcessor write thread about to send keep alive.");
            sent = _client->sendText(keepAlive.data(), keepAlive.size());
        }
        if (!sent) {
            ZK_LOG_WARNING(_log,
                           "WebSocketProcessor write thread could not send a frame; the "
                           "connection is ending.");
        }
    }
}

// Runs on the read thread. The waiter in startReactor is notified after the lock is released.
void WebSocketProcessor::onSocketOpen() {
    ZK_LOG_DEBUG(_log, "WebSocketProcessor on_open called.");
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _everOpened = true;
        _open = true;
    }
    _openChanged.notify_all();
    ZK_LOG_DEBUG(_log, "WebSocketProcessor on_open complete.");
}

void WebSocketProcessor::onSocketMessage(const char* data, std::size_t size) {
    // The data is copied because the client's buffer is reused as soon as this callback returns.
    Frame frame(DataBuffer(data, size), 0);
    ZK_LOG_DEBUG(_log, "WebSocketProcessor on_message received: " << frame.prefix(kLoggedPrefix));
    putOnWsQueue(std::move(frame));
}

// A close frame from the peer, including the answer to our own close, ends delivery like an
// upstream completion.
void WebSocketProcessor::onSocketClose(int status, const std::string& reason) {
    ZK_LOG_DEBUG(_log, "WebSocketProcessor on_close called with status: "
                           << status << " and reason: " << reason);
    onComplete();
}

// _failed wakes startReactor before openWait expires. During a requested stop, the error is not
// passed downstream.
void WebSocketProcessor::onSocketError(const std::string& message) {
    ZK_LOG_DEBUG(_log, "WebSocketProcessor on_error called with message: " << message);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _failed = true;
    }
    _openChanged.notify_all();
    if (_stopping) {
        // The end we asked for is not a transport failure, whatever the socket said about it.
        std::unique_lock<std::mutex> lock(_mutex);
        done(lock);
        return;
    }
    onError(std::make_exception_ptr(VexClientUnrecoverableException(message)));
}

void WebSocketProcessor::onSubscription(std::weak_ptr<Subscription> subscription) {
    ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::onSubscription called.");
    bool handshakeQueued;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // A later subscription replaces the earlier one.
        _upstream = std::move(subscription);
        handshakeQueued = _handshakeQueued;
    }
    // Until the handshake is queued nothing is asked for, so frames published before the
    // connection opened wait upstream and follow it.
    if (handshakeQueued) {
        requestFromUpstream(maxBufferSize - 1);
    }
}

void WebSocketProcessor::onNext(Frame&& frame) {
    ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::onNext called with messages: "
                           << frame.prefix(kLoggedPrefix));
    putFromAppQueue(std::move(frame), true);
}

// put() fails only once the queue is closed, which stopReactor does, so the frame is dropped.
void WebSocketProcessor::putFromAppQueue(Frame frame, bool fromUpstream) {
    ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::putOnAppQueue called with input = "
                           << frame.prefix(kLoggedPrefix));
    if (!_appQueue.put(Outbound{std::move(frame), fromUpstream})) {
        ZK_LOG_DEBUG(_log,
                     "WebSocketProcessor dropped an outbound frame: the processor is stopping.");
    }
}

void WebSocketProcessor::onError(std::exception_ptr&& error) {
    ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::onError called.");
    // Downstream is copied under the lock and called outside it.
    std::shared_ptr<FrameSubscriber> downstream;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        downstream = _downstream;
    }
    if (downstream) {
        downstream->onError(std::move(error));
    } else {
        ZK_LOG_DEBUG(
            _log, "WebSocketProcessor error with nobody subscribed: " << describeException(error));
    }
    std::unique_lock<std::mutex> lock(_mutex);
    done(lock);
}

void WebSocketProcessor::onComplete() {
    ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::onComplete called.");
    std::unique_lock<std::mutex> lock(_mutex);
    done(lock);
}

// Always already resolved with true; nothing waits on it.
connector::Future<bool> WebSocketProcessor::getFuture() {
    return connector::makeReadyFuture(true);
}

// A single subscription object serves every subscriber. A new subscriber replaces the previous
// downstream, and onSubscription runs without the lock held.
void WebSocketProcessor::subscribe(std::shared_ptr<FrameSubscriber> subscriber) {
    ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::subscribe called.");
    if (!subscriber) {
        throw std::invalid_argument("WebSocketProcessor cannot subscribe an empty subscriber.");
    }
    std::shared_ptr<WebSocketProcessorSubscription> subscription;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _downstream = subscriber;
        if (!_subscription) {
            _subscription = std::make_shared<WebSocketProcessorSubscription>(weak_from_this());
        }
        subscription = _subscription;
    }
    subscriber->onSubscription(std::weak_ptr<Subscription>(subscription));
}

void WebSocketProcessor::putOnWsQueue(Frame frame) {
    ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::putOnWsQueue called with input = "
                           << frame.prefix(kLoggedPrefix));
    // put() fails after the queue is closed; the frame is then dropped.
    if (!_wsQueue.put(std::move(frame))) {
        return;
    }
    deliverInbound();
}

// Delivers while the processor is open, demand remains, a subscriber exists and frames are queued;
// onNext is called with _mutex held. For example, with a demand of 2 and 3 queued frames, two are
// delivered and the third waits for addDemand. Unbounded demand is never decremented.
void WebSocketProcessor::deliverInbound() {
    std::lock_guard<std::mutex> lock(_mutex);
    while (_open && _demand > 0 && _downstream) {
        auto frame = _wsQueue.tryTake();
        if (!frame) {
            break;
        }
        if (_demand != rs::kUnboundedDemand) {
            --_demand;
        }
        _downstream->onNext(std::move(*frame));
    }
}

void WebSocketProcessor::addDemand(std::uint64_t n) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // rs::addDemand combines the new request with the outstanding demand.
        _demand = rs::addDemand(_demand, n);
    }
    deliverInbound();
}

void WebSocketProcessor::cancelFromDownstream() {
    std::unique_lock<std::mutex> lock(_mutex);
    done(lock);
}

// Only the transition from open to not open does anything, so duplicate or racing ends complete
// downstream at most once. onComplete runs with the lock released, which is reacquired for the
// caller.
void WebSocketProcessor::done(std::unique_lock<std::mutex>& lock) {
    ZK_LOG_DEBUG(_log, "DEBUG: WebSocketProcessor::done called.");
    if (!_open.exchange(false)) {
        return;
    }
    if (auto downstream = _downstream) {
        lock.unlock();
        downstream->onComplete();
        lock.lock();
    }
}

}  // namespace pubsub
}  // namespace vex
