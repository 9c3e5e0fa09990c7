// The publish/subscribe client's state and rules: connecting (with login), requests and their
// acknowledgements, inbound dispatch, state changes and the one reconnection after a drop.
#include "ClientImpl.h"

#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "ClientSubscriber.h"
#include "ExceptionText.h"
#include "vex/pubsub/AuthNzClient.h"
#include "vex/pubsub/DeviceIdPersistence.h"
#include "vex/pubsub/EncryptionFactory.h"
#include "vex/pubsub/PocoHttpUtils.h"
#include "vex/pubsub/UserPasswordCredentials.h"
#include "vex/pubsub/VexClientException.h"

namespace vex {
namespace pubsub {

using connector::Future;
using connector::makeReadyFuture;
using connector::Promise;

namespace {

// publishMessages logs only this many leading bytes of a payload.
constexpr std::size_t kLoggedPayloadPrefix = 50;
// Waits that a shutdown must be able to cut short are taken in slices of this length.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// A fresh random uuid ties a publish's chunks together and lets each request be matched to its
// acknowledgement.
std::string newUuid() {
    return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
}

// UTF-8 continuation bytes have the top bits 10, that is, 0x80 to 0xBF.
bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where the piece that starts at `start` ends: at most `page` bytes on, moved back (by up to three
// bytes) so the next piece starts on a character. A page too small for the character at `start`
// takes that whole character instead; text that is not UTF-8 is cut where the page ends.
std::size_t pieceEnd(const std::string& payload, std::size_t start, std::size_t page) {
    // Example: bytes 'a', 0xC3, 0xA9 with start 0 and page 2 give end 2. That byte is a
    // continuation, so cut steps back to 1, which is a lead byte, and the piece is just "a". With
    // start 1 and page 1, cut falls back to start, so the function returns 3 and the piece holds
    // the whole two-byte character.
    const std::size_t end = std::min(payload.size(), start + page);
    if (end == payload.size() || !isUtf8Continuation(payload[end])) {
        return end;
    }
    std::size_t cut = end;
    for (int step = 0; step < 3 && cut > start && isUtf8Continuation(payload[cut]); ++step) {
        --cut;
    }
    if (cut > start && !isUtf8Continuation(payload[cut])) {
        return cut;
    }
    if (cut == start && !isUtf8Continuation(payload[start])) {
        cut = end;
        for (int step = 0; step < 3 && cut < payload.size() && isUtf8Continuation(payload[cut]);
             ++step) {
            ++cut;
        }
        return cut;
    }
    // This is reached when the piece itself starts on a continuation byte, or when more than three
    // continuation bytes run back from the page's end.
    return end;
}

}  // namespace

foundation::log::Channel ClientImpl::_log("vex::pubsub::ClientImpl");

constexpr std::uint32_t ClientImpl::kDefaultMaxPageSizeInBytes;
constexpr std::chrono::seconds ClientImpl::kReconnectWait;
constexpr int ClientImpl::kLoginAttempts;

// The publisher exists from the start, so requests made before any connection wait in it and are
// carried over by constructCommuniationInfrastructure. Missing option keys read as empty strings.
ClientImpl::ClientImpl(const Options& options)
    : _publisher(std::make_shared<IncrementalPublisher<Message>>()),
      _credentials(std::make_shared<UserPasswordCredentials>("", "")) {
    auto option = [&options](const std::string& key) {
        auto it = options.find(key);
        return it == options.end() ? std::string() : it->second;
    };
    try {
        _serviceUri = Poco::URI(option("service.url"));
        _authUri = Poco::URI(option("authnz.url"));
        // stoul throws on an empty or non-numeric value, and the catch below turns that into
        // invalid_argument. The check for a leading '-' is needed because stoul accepts a sign and
        // wraps the value. For example, "4096abc" parses 4 of its 7 characters and is refused.
        auto page = options.find("client.maxPageSizeInBytes");
        if (page != options.end()) {
            std::size_t used = 0;
            const unsigned long value = std::stoul(page->second, &used, 10);
            // A page of 0 bytes cannot carry anything; a value past 32 bits would be cut short.
            if (used != page->second.size() || page->second[0] == '-' || value == 0 ||
                value > UINT32_MAX) {
                throw std::invalid_argument("bad page size");
            }
            _maxPageSizeInBytes = static_cast<std::uint32_t>(value);
        }
        // An incomplete configuration does not throw. The object is built anyway, and connect
        // later answers false because the service host is empty.
        if (_serviceUri.empty() || _authUri.empty()) {
            std::cerr << "Client constructor requires valid service.url and authnz.url parameters"
                      << std::endl;
            return;
        }
        _cpuidDir = option("cpuid.dir");
        _cpuidFile = option("cpuid.file");
    } catch (...) {
        std::cerr << "Client constructor caught an exception with params = " << std::endl;
        for (const auto& entry : options) {
            std::cerr << entry.first << " = " << entry.second << std::endl;
        }
        std::cerr << std::flush;
        throw std::invalid_argument("At least one parameter was malformed.");
    }
}

// A destructor must not throw, so whatever shutdown raises is only logged.
ClientImpl::~ClientImpl() {
    try {
        shutdown();
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(_log, "ClientImpl destructor caught an exception: " << e.what());
    } catch (...) {
        ZK_LOG_ERROR(_log, "ClientImpl destructor caught an unknown exception.");
    }
}

// The first block marks the client Destroyed and wakes the reconnection loop. That loop needs the
// mutex to see the flag, so the join has to happen outside the lock. A thread cannot join itself,
// so a shutdown reached from the reconnection thread detaches it instead. Members are then moved
// out under the lock so that the adapter and listeners are released after it is dropped.
void ClientImpl::shutdown() {
    std::shared_ptr<ClientWebSocketAdapter> adapter;
    std::shared_ptr<ClientSubscriber> subscriber;
    std::shared_ptr<IncrementalPublisher<Message>> publisher;
    std::map<std::string, std::vector<std::shared_ptr<TopicListener>>> topicListeners;
    std::map<std::string, std::vector<std::shared_ptr<MessageListener>>> messageListeners;
    std::set<std::shared_ptr<StateListener>> stateListeners;
    {
        Lock lock(_mutex);
        if (_shutDown) {
            return;
        }
        _shutDown = true;
        _state = static_cast<int>(ClientState::Destroyed);
        _reconnectWanted.notify_all();
    }
    if (_reconnectThread.joinable()) {
        if (_reconnectThread.get_id() == std::this_thread::get_id()) {
            _reconnectThread.detach();
        } else {
            _reconnectThread.join();
        }
    }
    {
        Lock lock(_mutex);
        adapter = std::move(_adapter);
        subscriber = std::move(_subscriber);
        publisher = std::move(_publisher);
        topicListeners.swap(_topicListeners);
        messageListeners.swap(_messageListeners);
        stateListeners.swap(_stateListeners);
    }
    // Cancelling takes the transport's lock, whose holder may be waiting for ours: never both.
    if (subscriber) {
        subscriber->detach();
        subscriber->cancel();
    }
    if (auto subscription = _subscription.lock()) {
        subscription->cancel();
    }
    adapter.reset();
}

// ---------------------------------------------------------------------------------------------
// Connecting

Future<bool> ClientImpl::connectToPubSubServer(VexToken token) {
    Lock lock(_mutex);
    // The token is stored under the lock and connect uses it as is. A token that is still active
    // makes getTokenFromAuthNZ skip the login.
    _token = VexToken(token.getUser(), token.getVexToken(), token.getSessionExpiry());
    return connect(lock);
}

Future<bool> ClientImpl::connectToPubSubServer(std::shared_ptr<UserCredentials> credentials) {
    // A null credentials pointer is answered false without touching the stored credentials.
    if (!credentials) {
        return makeReadyFuture(false);
    }
    Lock lock(_mutex);
    _credentials = std::move(credentials);
    return connect(lock);
}

Future<bool> ClientImpl::connectToPubSubServer() {
    std::shared_ptr<UserCredentials> credentials;
    try {
        DeviceIdPersistence persistence;
        const std::string stored = persistence.readFromFile();
        auto userAndPassword = EncryptionFactory::createEncryptor("AES")->decrypt(stored);
        credentials = std::make_shared<UserPasswordCredentials>(userAndPassword.first,
                                                                userAndPassword.second);
    } catch (...) {
        std::cout << "Unable to authenticate the user" << std::endl
                  << "Please re-run the application 'vex_initial_pubsub_id' before using this "
                     "application. "
                  << std::endl;
        return makeReadyFuture(false);
    }
    return connectToPubSubServer(std::move(credentials));
}

// The caller holds the lock. The answer is false when no service host was configured, or when an
// adapter already exists, so connecting twice yields false. A failed login or transport start is
// logged and also becomes false.
Future<bool> ClientImpl::connect(Lock& lock) {
    if (_serviceUri.getHost().empty() || _adapter) {
        return makeReadyFuture(false);
    }
    try {
        return constructCommuniationInfrastructure(lock);
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(_log,
                     "ClientImpl::connectToPubSubServer caught an exception while trying to "
                     "connect; e.what() = "
                         << e.what());
    } catch (...) {
        ZK_LOG_ERROR(_log, "ClientImpl::connectToPubSubServer caught something really bad.");
    }
    return makeReadyFuture(false);
}

// Example: host h with no port, scheme "ws" and an empty path gives "h:80/". A host containing ':'
// is wrapped in brackets, and "wss" or "https" defaults to port 443.
std::string ClientImpl::serverAddress() const {
    std::string host = _serviceUri.getHost();
    if (host.find(':') != std::string::npos) {
        host = "[" + host + "]";
    }
    unsigned short port = _serviceUri.getPort();
    if (port == 0) {
        const std::string& scheme = _serviceUri.getScheme();
        port = (scheme == "wss" || scheme == "https") ? 443 : 80;
    }
    std::string path = _serviceUri.getPathAndQuery();
    if (path.empty()) {
        path = "/";
    }
    return host + ":" + std::to_string(port) + path;
}

// The returned future becomes true when openConnectionResponse arrives. It becomes false through
// failPendingHandshake if the transport errors or ends first. The old subscriber is detached
// before a new one takes its place.
Future<bool> ClientImpl::constructCommuniationInfrastructure(Lock& lock) {
    if (getState() == ClientState::Destroyed) {
        return makeReadyFuture(false);
    }
    if (_subscriber) {
        _subscriber->detach();
    }
    _subscriber = std::make_shared<ClientSubscriber>(weak_from_this());
    // Requests made while no connection was open wait in the old publisher; they go out on the new
    // connection behind its handshake.
    auto previous = std::move(_publisher);
    _publisher = std::make_shared<IncrementalPublisher<Message>>();
    if (previous) {
        for (auto& waiting : previous->takeWaiting()) {
            _publisher->publish(std::move(waiting));
        }
    }

    // The login runs while _mutex is held. Its exceptions propagate to connect or to the
    // reconnection loop.
    getTokenFromAuthNZ();

    Promise<bool> answered;
    Future<bool> future = answered.getFuture();
    std::weak_ptr<ClientImpl> weak = weak_from_this();
    auto listener = std::make_shared<MessageListener>(
        "openConnectionResponse",
        [weak, answered](std::shared_ptr<MessageListener> self, const Message&) mutable {
            auto impl = weak.lock();
            if (!impl) {
                return;
            }
            {
                Lock lock(impl->_mutex);
                impl->removeMessageListener(self);
                impl->_pendingHandshake.reset();
            }
            answered.trySetValue(true);
            Lock lock(impl->_mutex);
            impl->setState(ClientState::Connected, lock);
        });
    addMessageListener(listener);
    _pendingHandshake = answered;

    std::shared_ptr<ClientWebSocketAdapter> adapter;
    try {
        // Only for its side effect: a "wss" URI needs a readable trust store.
        PocoHttpUtils::createSession(_serviceUri);
        adapter = std::make_shared<ClientWebSocketAdapter>(serverAddress(), _publisher, _token);
        adapter->startReactor();
    } catch (...) {
        removeMessageListener(listener);
        _pendingHandshake.reset();
        throw;
    }
    auto ended = std::move(_adapter);
    _adapter = adapter;
    auto subscriber = _subscriber;
    // The lock is released because subscribing lets the adapter call back into onSubscription,
    // which takes _mutex.
    lock.unlock();
    adapter->subscribe(subscriber);
    // The ended connection's transport goes here, off its own read thread and without our lock,
    // which its read thread may still be waiting for.
    ended.reset();
    lock.lock();
    return future;
}

// Only VexClientRetriableException is retried, up to kLoginAttempts logins in all. Any other
// exception from login propagates at once.
void ClientImpl::getTokenFromAuthNZ() {
    if (_token.isActive()) {
        return;
    }
    ZK_LOG_DEBUG(_log, "Current vexToken is not active, so sending a login request to: "
                           << _authUri.toString());
    AuthNzClient authNz(_authUri.toString());
    for (int attempt = 1;; ++attempt) {
        try {
            VexToken token = authNz.login(*_credentials);
            _token = VexToken(token.getUser(), token.getVexToken(), token.getSessionExpiry());
            return;
        } catch (const VexClientRetriableException& e) {
            if (attempt < kLoginAttempts) {
                ZK_LOG_WARNING(_log,
                               "ClientImpl::getTokenFromAuthNZ received retriable exception "
                               "while trying to login: "
                                   << e.what() << " and will retry " << (kLoginAttempts - attempt)
                                   << " more times.");
                continue;
            }
            ZK_LOG_ERROR(_log, "ClientImpl::getTokenFromAuthNZ retried "
                                   << kLoginAttempts << " times and is now erroring out.");
            throw VexClientUnrecoverableException("Max retry for login attempts was reached.");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Requests

Future<bool> ClientImpl::subscribe(const std::string& topic,
                                   std::shared_ptr<TopicListener> listener) {
    if (!listener) {
        return makeReadyFuture(false);
    }
    Lock lock(_mutex);
    // The listener is filed under its own topic, while the request names the topic argument.
    auto extended = _topicListeners[listener->getTopic()];
    extended.push_back(listener);
    _topicListeners[listener->getTopic()] = std::move(extended);
    return sendRequest("subscribe", topic, lock);
}

// The topic argument is ignored, and the listener's own topic decides everything. An unknown topic
// answers false without sending a request. The unsubscribe request goes out even when other
// listeners remain on the topic.
Future<bool> ClientImpl::unsubscribe(const std::string&, std::shared_ptr<TopicListener> listener) {
    if (!listener) {
        return makeReadyFuture(false);
    }
    Lock lock(_mutex);
    auto entry = _topicListeners.find(listener->getTopic());
    if (entry == _topicListeners.end()) {
        return makeReadyFuture(false);
    }
    std::vector<std::shared_ptr<TopicListener>> remaining;
    for (const auto& existing : entry->second) {
        if (existing != listener) {
            remaining.push_back(existing);
        }
    }
    if (remaining.empty()) {
        _topicListeners.erase(entry);
    } else {
        entry->second = std::move(remaining);
    }
    return sendRequest("unsubscribe", listener->getTopic(), lock);
}

Future<bool> ClientImpl::publish(const std::string& topic, const std::string& payload) {
    return publishMessages(topic, payload, false);
}

Future<bool> ClientImpl::publishBase64(const std::string& topic, const std::string& payload) {
    return publishMessages(topic, payload, true);
}

std::vector<Message> ClientImpl::createPublishMessages(const std::string& topic,
                                                       const std::string& payload,
                                                       bool base64) const {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    // An empty payload still produces one empty chunk, so a publish always sends at least one
    // message.
    if (payload.empty()) {
        pieces.emplace_back(0, 0);
    }
    for (std::size_t start = 0; start < payload.size();) {
        const std::size_t end = pieceEnd(payload, start, _maxPageSizeInBytes);
        pieces.emplace_back(start, end - start);
        start = end;
    }
    // Example: a 10-byte ASCII payload with a 4-byte page gives pieces (0,4), (4,4) and (8,2).
    // They become three messages sharing one uuid, numbered 1 to 3 of 3.
    const std::string uuid = newUuid();
    const auto count = static_cast<std::uint32_t>(pieces.size());
    std::vector<Message> messages;
    messages.reserve(pieces.size());
    std::uint32_t number = 0;
    for (const auto& piece : pieces) {
        messages.emplace_back("publish", topic, payload.substr(piece.first, piece.second), uuid,
                              std::vector<FaultObject>(), count, ++number, base64);
    }
    return messages;
}

Future<bool> ClientImpl::publishMessages(const std::string& topic, const std::string& payload,
                                         bool base64) {
    ZK_LOG_DEBUG(_log, "Received publish request: " << payload.substr(0, kLoggedPayloadPrefix));
    Promise<bool> promise;
    Future<bool> future = promise.getFuture();
    // Chunks are built before the lock is taken. The acknowledgement listeners are registered
    // before anything is published, so no answer can arrive ahead of its listener.
    auto chunks = createPublishMessages(topic, payload, base64);
    Lock lock(_mutex);
    updatePromiseOnResponse(promise, chunks, lock);
    for (auto& chunk : chunks) {
        _publisher->publish(std::move(chunk));
    }
    return future;
}

Future<bool> ClientImpl::sendRequest(const std::string& type, const std::string& topic,
                                     Lock& lock) {
    Promise<bool> promise;
    Future<bool> future = promise.getFuture();
    // A control request is a single chunk with an empty payload and its own uuid.
    Message request(type, topic, "", newUuid(), {}, 1, 1, false);
    updatePromiseOnResponse(promise, {request}, lock);
    _publisher->publish(std::move(request));
    return future;
}

// The caller holds the lock, which is released only while the listeners are built. Each chunk gets
// its own listener for "<type>Response". The first response the tracker judges final for its key
// removes every listener in the group and settles the promise. The value is true only when that
// response carries no faults, and trySetValue ignores any later answer.
void ClientImpl::updatePromiseOnResponse(Promise<bool> promise,
                                         const std::vector<Message>& requests, Lock& lock) {
    lock.unlock();
    // The listeners of one request's chunks know each other only weakly, so nothing keeps a
    // listener alive but the client's map.
    using Group = std::vector<std::weak_ptr<MessageListener>>;
    auto group = std::make_shared<Group>();
    std::vector<std::shared_ptr<MessageListener>> listeners;
    std::weak_ptr<ClientImpl> weak = weak_from_this();
    for (const Message& request : requests) {
        // The acknowledgement is matched on type, uuid and chunk number; the payload is not kept.
        Message key(request.getType(), request.getTopic(), "", request.getUuid(), {},
                    request.getTotalChunkCount(), request.getChunkNumber(), request.isBase64());
        listeners.push_back(std::make_shared<MessageListener>(
            request.getType() + "Response",
            [weak, promise, key, group](std::shared_ptr<MessageListener>,
                                        const Message& response) mutable {
                auto impl = weak.lock();
                if (!impl || !impl->_tracker.isFinalMessageResponse(key, response)) {
                    return;
                }
                {
                    Lock lock(impl->_mutex);
                    for (const auto& member : *group) {
                        if (auto listener = member.lock()) {
                            impl->removeMessageListener(listener);
                        }
                    }
                }
                promise.trySetValue(!response.hasFaults());
            }));
        group->push_back(listeners.back());
    }
    lock.lock();
    for (const auto& listener : listeners) {
        addMessageListener(listener);
    }
}

// The caller must hold _mutex. The same listener added twice is stored twice.
void ClientImpl::addMessageListener(const std::shared_ptr<MessageListener>& listener) {
    _messageListeners[listener->getMessageType()].push_back(listener);
}

// Every copy of the listener is removed. An emptied type entry is erased, so onNext then routes
// messages of that type to topic listeners.
void ClientImpl::removeMessageListener(const std::shared_ptr<MessageListener>& listener) {
    auto entry = _messageListeners.find(listener->getMessageType());
    if (entry == _messageListeners.end()) {
        return;
    }
    auto& listeners = entry->second;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    if (listeners.empty()) {
        _messageListeners.erase(entry);
    }
}

void ClientImpl::setErrorObserver(ErrorObserver observer) {
    Lock lock(_mutex);
    _errorObserver = std::move(observer);
}

// The listeners are kept in a set, so adding one twice stores it once; a null listener is ignored.
void ClientImpl::addStateListener(std::shared_ptr<StateListener> listener) {
    if (!listener) {
        return;
    }
    Lock lock(_mutex);
    _stateListeners.insert(std::move(listener));
}

void ClientImpl::removeStateListener(std::shared_ptr<StateListener> listener) {
    Lock lock(_mutex);
    _stateListeners.erase(listener);
}

// ---------------------------------------------------------------------------------------------
// Inbound side

void ClientImpl::onSubscription(
    std::weak_ptr<connector::reactive_streams::Subscription> subscription) {
    // The subscription is kept weakly so shutdown can cancel it. Unbounded demand is requested
    // outside the lock.
    auto locked = subscription.lock();
    if (!locked) {
        std::cerr << "\n\nClient.onSubscription had no channelSubscription\n\n" << std::flush;
        throw std::runtime_error(
            "vex::pubsub::Client.onSubscription called with a bad subscription.");
    }
    {
        Lock lock(_mutex);
        _subscription = subscription;
    }
    locked->request(connector::reactive_streams::kUnboundedDemand);
}

// Message listeners for a type take precedence: while any exist, messages of that type never reach
// topic listeners. The list is copied and the lock released because these listeners take _mutex
// themselves.
void ClientImpl::onNext(Message&& message) {
    Lock lock(_mutex);
    auto entry = _messageListeners.find(message.getType());
    if (entry != _messageListeners.end() && !entry->second.empty()) {
        const auto listeners = entry->second;
        lock.unlock();
        for (const auto& listener : listeners) {
            listener->onMessage(message);
        }
        return;
    }
    callTopicSubscriberOnMessage(std::move(message), lock);
}

void ClientImpl::callTopicSubscriberOnMessage(Message&& message, Lock& lock) {
    auto entry = _topicListeners.find(message.getTopic());
    if (entry == _topicListeners.end()) {
        return;
    }
    // Messages on topics without listeners are dropped before aggregation. A chunk is delivered
    // only once its message is whole.
    if (!_aggregator.add(message) || !_aggregator.isComplete(message)) {
        return;
    }
    const Message whole = _aggregator.remove(message);
    const auto listeners = entry->second;
    lock.unlock();
    auto topic = std::make_shared<const std::string>(whole.getTopic());
    auto payload = std::make_shared<const std::string>(whole.getPayload());
    for (const auto& listener : listeners) {
        // Each listener runs on its own detached thread, and the threads share the topic and
        // payload through shared pointers.
        std::thread([listener, topic, payload] {
            // An application listener that throws must not take the whole process down.
            try {
                listener->onMessage(*topic, *payload);
            } catch (const std::exception& e) {
                ZK_LOG_ERROR(_log, "Topic listener for " << *topic << " threw: " << e.what());
            } catch (...) {
                ZK_LOG_ERROR(_log,
                             "Topic listener for " << *topic << " threw an unknown exception.");
            }
        }).detach();
    }
}

void ClientImpl::onError(std::exception_ptr&& error) {
    ZK_LOG_ERROR(_log, "vex::pubsub::Client::onError() called.");
    Lock lock(_mutex);
    reportError(std::move(error), lock);
}

// The caller holds the lock. Any connect still waiting for its handshake is answered false, once.
void ClientImpl::failPendingHandshake(Lock&) {
    if (_pendingHandshake) {
        _pendingHandshake->trySetValue(false);
        _pendingHandshake.reset();
    }
}

// After shutdown, errors are ignored. Otherwise the handshake fails, state listeners hear
// onClosed, and the observer is then called with _mutex held.
void ClientImpl::reportError(std::exception_ptr error, Lock& lock) {
    if (getState() == ClientState::Destroyed) {
        return;
    }
    failPendingHandshake(lock);
    setState(ClientState::Closed, lock);
    if (_errorObserver) {
        try {
            _errorObserver(error);
        } catch (const std::exception& e) {
            ZK_LOG_ERROR(_log, "The error observer threw: " << e.what());
        } catch (...) {
            ZK_LOG_ERROR(_log, "The error observer threw an unknown exception.");
        }
    }
}

// A compare-exchange moves the state from Connected to Disconnected. Only a client that was
// connected notifies its listeners and asks for a reconnection.
void ClientImpl::onComplete() {
    ZK_LOG_INFO(_log, "vex::pubsub::Client::onComplete() called.");
    int expected = static_cast<int>(ClientState::Connected);
    if (!_state.compare_exchange_strong(expected, static_cast<int>(ClientState::Disconnected))) {
        // Ended before the handshake was answered: the state stays as it is, but the connect
        // result can no longer be true.
        Lock lock(_mutex);
        failPendingHandshake(lock);
        return;
    }
    Lock lock(_mutex);
    notifyStateListeners(ClientState::Connected, ClientState::Disconnected, lock);
    requestReconnect(lock);
}

// The future is always ready and true.
Future<bool> ClientImpl::getFuture() {
    return makeReadyFuture(true);
}

// ---------------------------------------------------------------------------------------------
// State

void ClientImpl::setState(ClientState next, Lock& lock) {
    // Destroyed is final. Listeners are told before the state is stored, and the lock is released
    // while they run. The state is therefore checked again so that a shutdown in that gap is not
    // overwritten.
    const ClientState previous = getState();
    if (previous == ClientState::Destroyed) {
        return;
    }
    notifyStateListeners(previous, next, lock);
    if (getState() != ClientState::Destroyed) {
        _state = static_cast<int>(next);
    }
}

// Only three kinds of change notify anyone: any move to Disconnected, a move from Disconnected to
// Connected, and any move to Closed. Other changes, such as a first connection, notify nobody. A
// snapshot of the set is used so the lock can be released.
void ClientImpl::notifyStateListeners(ClientState previous, ClientState next, Lock& lock) {
    if (previous == next) {
        return;
    }
    const auto listeners = _stateListeners;
    lock.unlock();
    for (const auto& listener : listeners) {
        if (next == ClientState::Disconnected) {
            listener->onDisconnected();
        } else if (next == ClientState::Connected && previous == ClientState::Disconnected) {
            listener->onReconnected();
        } else if (next == ClientState::Closed) {
            listener->onClosed();
        }
    }
    lock.lock();
}

// ---------------------------------------------------------------------------------------------
// Reconnection

void ClientImpl::requestReconnect(Lock&) {
    // The thread starts lazily, once. Later requests only raise the flag and wake it. It captures
    // this, and shutdown joins it.
    if (_shutDown) {
        return;
    }
    _reconnectRequested = true;
    if (!_reconnectThread.joinable()) {
        _reconnectThread = std::thread([this] { reconnectLoop(); });
    }
    _reconnectWanted.notify_all();
}

// The loop holds the lock except while reconnect waits. Each request leads to one attempt. A
// failure is reported like a transport error, and the failed adapter is released outside the lock.
void ClientImpl::reconnectLoop() {
    Lock lock(_mutex);
    for (;;) {
        _reconnectWanted.wait(lock, [this] { return _reconnectRequested || _shutDown; });
        if (_shutDown) {
            return;
        }
        _reconnectRequested = false;
        try {
            reconnect(lock);
        } catch (...) {
            // Like a transport error: the owner hears of it and decides; no further attempt.
            const auto error = std::current_exception();
            ZK_LOG_ERROR(_log, "ClientImpl reconnection failed: " << describeException(error));
            // The exception may have left the lock released, so it is taken again only if needed.
            if (!lock.owns_lock()) {
                lock.lock();
            }
            auto ended = std::move(_adapter);
            reportError(error, lock);
            lock.unlock();
            ended.reset();
            lock.lock();
        }
    }
}

// The future is polled in kWaitSlice steps, so a shutdown ends the wait within one slice rather
// than after kReconnectWait. The answer is false on timeout, on shutdown, on a false value, or
// when get throws a std::exception.
bool ClientImpl::waitForTrue(Future<bool>& future, Lock& lock) {
    lock.unlock();
    const auto deadline = std::chrono::steady_clock::now() + kReconnectWait;
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < deadline &&
           getState() != ClientState::Destroyed) {
        ready = future.wait_for(kWaitSlice);
    }
    bool value = false;
    if (ready) {
        try {
            value = future.get();
        } catch (const std::exception& e) {
            ZK_LOG_WARNING(_log, "ClientImpl reconnection wait ended with: " << e.what());
        }
    }
    lock.lock();
    return value;
}

void ClientImpl::reconnect(Lock& lock) {
    Future<bool> connected = constructCommuniationInfrastructure(lock);
    if (!waitForTrue(connected, lock)) {
        ZK_LOG_WARNING(_log, "ClientImpl reconnection was not answered; staying disconnected.");
        return;
    }
    // The topics are copied first because the map can change while waitForTrue releases the lock.
    // The listeners are still in the map, so only the subscribe requests are sent again.
    std::vector<std::string> topics;
    for (const auto& entry : _topicListeners) {
        topics.push_back(entry.first);
    }
    for (const auto& topic : topics) {
        // A shutdown between topics stops the replay. Otherwise the first subscription that fails
        // or times out ends it, leaving the later topics unsubscribed.
        if (_shutDown) {
            return;
        }
        Future<bool> subscribed = sendRequest("subscribe", topic, lock);
        if (!waitForTrue(subscribed, lock)) {
            ZK_LOG_WARNING(_log, "ClientImpl could not subscribe again to " << topic);
            return;
        }
    }
}

}  // namespace pubsub
}  // namespace vex
