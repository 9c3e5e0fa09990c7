// Everything a publish/subscribe client knows: its connection, listeners, token and the bookkeeping
// of chunks and acknowledgements. Client owns one; callbacks reach it through weak references.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <Poco/URI.h>

#include "ClientWebSocketAdapter.h"
#include "IncrementalPublisher.h"
#include "connector/Future.h"
#include "connector/Promise.h"
#include "connector/reactive_streams/ReactiveStreams.h"
#include "foundation/log/Logger.h"
#include "vex/pubsub/ChunkedMessageAggregator.h"
#include "vex/pubsub/ClientState.h"
#include "vex/pubsub/Message.h"
#include "vex/pubsub/MessageListener.h"
#include "vex/pubsub/MessageResponseTracker.h"
#include "vex/pubsub/StateListener.h"
#include "vex/pubsub/TopicListener.h"
#include "vex/pubsub/UserCredentials.h"
#include "vex/pubsub/VexToken.h"

namespace vex {
namespace pubsub {

class ClientSubscriber;

class ClientImpl : public connector::reactive_streams::SubscriberAPI<Message>,
                   public std::enable_shared_from_this<ClientImpl> {
public:
    using Options = std::map<std::string, std::string>;
    using ErrorObserver = std::function<void(std::exception_ptr)>;
    using Lock = std::unique_lock<std::mutex>;

    static constexpr std::uint32_t kDefaultMaxPageSizeInBytes = 3145728;
    // How long a reconnection waits for the handshake answer and for each re-subscription.
    static constexpr std::chrono::seconds kReconnectWait{10};
    static constexpr int kLoginAttempts = 3;

    explicit ClientImpl(const Options& options);
    ~ClientImpl() override;

    // What the owner's destructor does: no more callbacks, connection closed, reconnection thread
    // joined. Idempotent; must not be called on a connection's read thread.
    void shutdown();

    connector::Future<bool> connectToPubSubServer(VexToken token);
    connector::Future<bool> connectToPubSubServer(std::shared_ptr<UserCredentials> credentials);
    connector::Future<bool> connectToPubSubServer();

    connector::Future<bool> subscribe(const std::string& topic, std::shared_ptr<TopicListener> listener);
    connector::Future<bool> unsubscribe(const std::string& topic,
                                        std::shared_ptr<TopicListener> listener);
    connector::Future<bool> publish(const std::string& topic, const std::string& payload);
    connector::Future<bool> publishBase64(const std::string& topic, const std::string& payload);

    void setErrorObserver(ErrorObserver observer);
    void addStateListener(std::shared_ptr<StateListener> listener);
    void removeStateListener(std::shared_ptr<StateListener> listener);

    ClientState getState() const { return static_cast<ClientState>(_state.load()); }
    std::uint32_t getMaxPageSizeInBytes() const { return _maxPageSizeInBytes; }

    // The messages of one publish: one uuid, pieces of at most maxPageSizeInBytes that never split
    // a UTF-8 character (a piece may be up to three bytes shorter than the page).
    std::vector<Message> createPublishMessages(const std::string& topic, const std::string& payload,
                                               bool base64) const;

    // --- inbound side, called by the transport (through ClientSubscriber)
    void onSubscription(std::weak_ptr<connector::reactive_streams::Subscription> subscription) override;
    void onNext(Message&& message) override;
    void onError(std::exception_ptr&& error) override;
    void onComplete() override;
    connector::Future<bool> getFuture() override;

private:
    connector::Future<bool> connect(Lock& lock);
    connector::Future<bool> constructCommuniationInfrastructure(Lock& lock);
    void getTokenFromAuthNZ();
    std::string serverAddress() const;

    connector::Future<bool> sendRequest(const std::string& type, const std::string& topic, Lock& lock);
    connector::Future<bool> publishMessages(const std::string& topic, const std::string& payload,
                                            bool base64);
    // Registers listeners that resolve `promise` when the acknowledgements of all `requests`
    // (the chunks of one request) are in; the last one removes them all.
    void updatePromiseOnResponse(connector::Promise<bool> promise,
                                 const std::vector<Message>& requests, Lock& lock);
    void addMessageListener(const std::shared_ptr<MessageListener>& listener);
    void removeMessageListener(const std::shared_ptr<MessageListener>& listener);
    void callTopicSubscriberOnMessage(Message&& message, Lock& lock);

    void setState(ClientState next, Lock& lock);
    void notifyStateListeners(ClientState previous, ClientState next, Lock& lock);
    void reportError(std::exception_ptr error, Lock& lock);
    void failPendingHandshake(Lock& lock);

    void requestReconnect(Lock& lock);
    void reconnectLoop();
    void reconnect(Lock& lock);
    bool waitForTrue(connector::Future<bool>& future, Lock& lock);

    static foundation::log::Channel _log;

    mutable std::mutex _mutex;
    Poco::URI _serviceUri;
    Poco::URI _authUri;
    std::atomic<int> _state{static_cast<int>(ClientState::Idle)};
    std::uint32_t _maxPageSizeInBytes = kDefaultMaxPageSizeInBytes;
    std::shared_ptr<ClientSubscriber> _subscriber;
    std::map<std::string, std::vector<std::shared_ptr<TopicListener>>> _topicListeners;
    std::map<std::string, std::vector<std::shared_ptr<MessageListener>>> _messageListeners;
    std::shared_ptr<IncrementalPublisher<Message>> _publisher;
    std::shared_ptr<ClientWebSocketAdapter> _adapter;
    std::string _cpuidDir;
    std::string _cpuidFile;
    std::shared_ptr<UserCredentials> _credentials;
    MessageResponseTracker _tracker;
    ChunkedMessageAggregator _aggregator;
    VexToken _token;
    ErrorObserver _errorObserver;
    std::set<std::shared_ptr<StateListener>> _stateListeners;
    std::weak_ptr<connector::reactive_streams::Subscription> _subscription;
    // The connect result still waiting for the service's handshake answer. A connection that ends
    // or fails before that answer resolves it false, so no caller waits for an answer that cannot
    // come (a service that refuses the token closes the connection without one).
    std::optional<connector::Promise<bool>> _pendingHandshake;

    // The reconnection runs on a thread of its own so the ended connection's read thread is free
    // to finish and its transport can be torn down from outside.
    std::thread _reconnectThread;
    std::condition_variable _reconnectWanted;
    bool _reconnectRequested = false;
    bool _shutDown = false;
};

}  // namespace pubsub
}  // namespace vex
