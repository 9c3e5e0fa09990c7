// The pieces of the client and transport that need no socket: the outbound publisher, the
// transform stage, the bounded queue, chunking of publishes and the client's options.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <future>
#include <thread>

#include "BlockingQueue.h"
#include "ClientImpl.h"
#include "ClientWebSocketAdapter.h"
#include "IncrementalPublisher.h"
#include "connector/reactive_streams/TransformProcessor.h"
#include "vex/pubsub/Client.h"

namespace {

using namespace std::chrono_literals;
using vex::pubsub::BlockingQueue;
using vex::pubsub::ClientImpl;
using vex::pubsub::IncrementalPublisher;
using vex::pubsub::Message;
namespace rs = connector::reactive_streams;

// Never asks for items on its own. The test drives demand and cancellation directly. The immediate
// checks after each call show that these stages deliver on the calling thread.
template <typename T>
class Collector : public rs::SubscriberAPI<T> {
public:
    void onSubscription(std::weak_ptr<rs::Subscription> subscription) override {
        _subscription = subscription;
    }
    void onNext(T&& item) override { items.push_back(std::move(item)); }
    void onError(std::exception_ptr&&) override { ++errors; }
    void onComplete() override { ++completions; }
    connector::Future<bool> getFuture() override { return connector::makeReadyFuture(true); }

    void request(std::uint64_t n) { _subscription.lock()->request(n); }
    void cancel() { _subscription.lock()->cancel(); }

    std::vector<T> items;
    int errors = 0;
    int completions = 0;

private:
    std::weak_ptr<rs::Subscription> _subscription;
};

// Items published before any demand wait in the publisher. Each request(1) hands over one of them,
// and a publish that meets leftover demand is delivered at once. Once the demand is spent, item 5
// stays waiting, and after cancel no request delivers anything.
TEST(IncrementalPublisher, DeliversOneWaitingItemPerDemandOrPublish) {
    auto publisher = std::make_shared<IncrementalPublisher<int>>();
    for (int i = 1; i <= 3; ++i) {
        publisher->publish(int(i));
    }
    auto collector = std::make_shared<Collector<int>>();
    publisher->subscribe(collector);
    EXPECT_TRUE(collector->items.empty());
    collector->request(1);
    EXPECT_EQ(collector->items, (std::vector<int>{1}));
    collector->request(1);
    collector->request(1);
    EXPECT_EQ(collector->items, (std::vector<int>{1, 2, 3}));
    collector->request(1);
    publisher->publish(4);
    publisher->publish(5);  // no demand left for this one
    EXPECT_EQ(collector->items, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(publisher->waitingCount(), 1u);

    collector->cancel();
    collector->request(10);
    EXPECT_EQ(collector->items.size(), 4u);
}

// The second subscriber is refused with invalid_argument even though the first never asked for an
// item.
TEST(IncrementalPublisher, AllowsOneSubscriptionOnly) {
    auto publisher = std::make_shared<IncrementalPublisher<int>>();
    publisher->subscribe(std::make_shared<Collector<int>>());
    try {
        publisher->subscribe(std::make_shared<Collector<int>>());
        FAIL() << "a second subscription was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Only one subscription allowed.");
    }
}

// The stage maps an int to that many asterisks. Demand requested at the stage reaches the
// publisher, and terminal signals pass through once.
TEST(TransformProcessor, MapsItemsAndPassesSignalsBothWays) {
    auto publisher = std::make_shared<IncrementalPublisher<int>>();
    auto stage = rs::TransformProcessor<int, std::string>::create(
        publisher, [](int i) { return std::string(static_cast<std::size_t>(i), '*'); });
    auto collector = std::make_shared<Collector<std::string>>();
    stage->subscribe(collector);
    publisher->publish(2);
    publisher->publish(3);
    collector->request(2);  // through the stage to the publisher
    publisher->publish(1);  // the backlog drains one per publish
    // The demand of two is spent over two calls. The request delivers "**" and the publish of 1
    // delivers "***", which leaves 1 waiting with no demand.
    EXPECT_EQ(collector->items, (std::vector<std::string>{"**", "***"}));
    // The stream ends once, whichever end is reported first.
    stage->onError(std::make_exception_ptr(std::runtime_error("x")));
    stage->onComplete();
    stage->onError(std::make_exception_ptr(std::runtime_error("y")));
    // The first terminal signal wins. The later completion and the second error are not forwarded.
    EXPECT_EQ(collector->errors, 1);
    EXPECT_EQ(collector->completions, 0);
    collector->cancel();
    collector->request(5);
    // The waiting item 1 never arrives after cancel, however much is requested.
    EXPECT_EQ(collector->items.size(), 2u);
}

// Capacity 2: a third put blocks until a take frees room. close wakes a blocked producer with
// false, and every later put and take sees the queue as closed.
TEST(BlockingQueue, FullQueueHoldsProducersAndClosingReleasesEveryone) {
    BlockingQueue<int> queue(2);
    ASSERT_TRUE(queue.put(1));
    ASSERT_TRUE(queue.put(2));
    auto blocked = std::async(std::launch::async, [&] { return queue.put(3); });
    // 50 ms without a result shows the third put is still held.
    EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
    int item = 0;
    ASSERT_EQ(queue.take(1s, item), BlockingQueue<int>::TakeResult::Taken);
    EXPECT_EQ(item, 1);
    EXPECT_TRUE(blocked.get());
    // The released put refilled the slot the take freed, so the queue holds 2 and 3.
    EXPECT_EQ(queue.size(), 2u);

    auto waiting = std::async(std::launch::async, [&] { return queue.put(4); });
    queue.close();
    EXPECT_FALSE(waiting.get());
    // Items 2 and 3 are still queued, yet take reports Closed: closing ends taking at once.
    EXPECT_EQ(queue.take(1s, item), BlockingQueue<int>::TakeResult::Closed);
    EXPECT_FALSE(queue.put(5));
}

TEST(BlockingQueue, TakeTimesOutOnAnEmptyQueue) {
    BlockingQueue<int> queue(4);
    int item = 0;
    EXPECT_EQ(queue.take(10ms, item), BlockingQueue<int>::TakeResult::TimedOut);
}

// Port 1 on loopback is never listened on in these tests, so the client is only constructed and
// never connected.
std::shared_ptr<ClientImpl> clientWithPage(const std::string& page) {
    return std::make_shared<ClientImpl>(ClientImpl::Options{{"service.url", "wss://127.0.0.1:1/ws"},
                                                            {"authnz.url", "https://127.0.0.1:1/login"},
                                                            {"client.maxPageSizeInBytes", page}});
}

std::vector<std::string> pieces(const std::vector<Message>& messages) {
    std::vector<std::string> result;
    for (const auto& message : messages) {
        result.push_back(message.getPayload());
    }
    return result;
}

// Without a page option the pieces are 3145728 bytes (3 MiB), so 7 MiB splits as 3 + 3 + 1. All
// chunks share one 36-character uuid and count from 1. An empty payload still makes one chunk,
// with a uuid of its own.
TEST(PublishChunking, SevenMebibytesMakeThreeChunksOfOneMessage) {
    auto client = std::make_shared<ClientImpl>(ClientImpl::Options{
        {"service.url", "wss://127.0.0.1:1/ws"}, {"authnz.url", "https://127.0.0.1:1/login"}});
    const std::string payload(7 * 1024 * 1024, 'p');
    auto messages = client->createPublishMessages("/alice/t", payload, true);
    ASSERT_EQ(messages.size(), 3u);
    const std::size_t sizes[] = {3145728, 3145728, 1048576};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[i].getPayload().size(), sizes[i]);
        EXPECT_EQ(messages[i].getType(), "publish");
        EXPECT_EQ(messages[i].getTopic(), "/alice/t");
        EXPECT_EQ(messages[i].getUuid(), messages[0].getUuid());
        EXPECT_EQ(messages[i].getTotalChunkCount(), 3u);
        EXPECT_EQ(messages[i].getChunkNumber(), i + 1);
        EXPECT_TRUE(messages[i].isBase64());
    }
    EXPECT_EQ(messages[0].getUuid().size(), 36u);

    auto empty = client->createPublishMessages("/alice/t", "", false);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].getPayload(), "");
    EXPECT_EQ(empty[0].getTotalChunkCount(), 1u);
    EXPECT_NE(empty[0].getUuid(), messages[0].getUuid());
}

// A piece ends before any character that would cross the page. With page 4, "ab" plus the 3-byte
// euro would need 5 bytes, so "ab" goes alone. The euro plus "c" then fills exactly 4, and "d" is
// last. With page 5, "a" plus the 4-byte emoji fits in one piece.
TEST(PublishChunking, PiecesNeverSplitAUtf8Character) {
    const std::string euro = "\xE2\x82\xAC";   // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
    struct Case {
        std::string page;
        std::string payload;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"4", "abcdefgh", {"abcd", "efgh"}},
        {"4", "ab" + euro + "cd", {"ab", euro + "c", "d"}},
        {"4", emoji + emoji, {emoji, emoji}},
        {"5", "a" + emoji + "b", {"a" + emoji, "b"}},
        // A page smaller than one character still moves on: the character goes whole.
        {"2", euro + "x", {euro, "x"}},
        // Bytes that are not UTF-8 at all are cut where the page ends.
        {"2", "\x80\x80\x80", {"\x80\x80", "\x80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + c.page);
        auto messages = clientWithPage(c.page)->createPublishMessages("/t/x", c.payload, false);
        EXPECT_EQ(pieces(messages), c.expected);
        // The chunk total carried by the last message equals the number of pieces produced.
        EXPECT_EQ(messages.back().getTotalChunkCount(), c.expected.size());
    }
}

// Zero, negative, trailing junk, empty and too-large page sizes are all refused with one fixed
// message. An unparseable service URL is refused through the public Client as well.
TEST(ClientOptions, MalformedValuesAreRefused) {
    for (const std::string page : {"0", "-1", "12x", "", "99999999999"}) {
        SCOPED_TRACE("page '" + page + "'");
        try {
            clientWithPage(page);
            FAIL() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "At least one parameter was malformed.");
        }
    }
    EXPECT_THROW(vex::pubsub::Client({{"service.url", "wss://[::1/ws"}, {"authnz.url", "https://h/"}}),
                 std::invalid_argument);
    // Missing URLs are reported, not thrown; such a client never connects.
    vex::pubsub::Client withoutUrls({});
    auto future = withoutUrls.connectToPubSubServer(vex::pubsub::VexToken());
    // The future is already decided when returned, and its value is false: no connection attempt
    // is made.
    ASSERT_TRUE(future.wait_for(0ms));
    EXPECT_FALSE(future.get());
}

TEST(ClientWebSocketAdapter, TransformersEncodeAndRefuseGarbage) {
    using Adapter = vex::pubsub::ClientWebSocketAdapter;
    Message subscribe("subscribe", "/alice/t", "", "u", {}, 1, 1, false);
    // A subscribe encodes as the plain sorted-key JSON text, sent with frame info 0.
    auto frame = Adapter::inputTransformer(subscribe);
    EXPECT_EQ(frame.text(),
              "{\"subscribe\":{\"message\":\"\",\"topic\":\"/alice/t\",\"uuid\":\"u\",\"version\":\"1.0.0\"}}");
    EXPECT_EQ(frame.info(), 0);

    // A fault entry without its members makes the decoder throw; the frame becomes a message no
    // listener hears (empty topic) instead of an exception on the read thread.
    const std::string broken = "{\"publishResponse\":{\"uuid\":\"u\",\"messageFaults\":[{}]}}";
    Message decoded = Adapter::outputTransformer(
        connector::http::WebSocketFrame(connector::common::DataBuffer(broken), 0));
    EXPECT_EQ(decoded, Message());
    // An empty frame does not parse and decodes to an "undefined" message.
    EXPECT_EQ(Adapter::outputTransformer(connector::http::WebSocketFrame()).getType(), "undefined");
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// Waits for payloads handed to a topic listener on its own threads.
struct Payloads {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> received;

    std::shared_ptr<vex::pubsub::TopicListener> listener(const std::string& topic) {
        return std::make_shared<vex::pubsub::TopicListener>(
            topic, [this](const std::string&, const std::string& payload) {
                std::lock_guard<std::mutex> lock(mutex);
                received.push_back(payload);
                arrived.notify_all();
            });
    }
    bool waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, 5s, [&] { return received.size() >= count; });
    }
};

// Counters are atomic because state callbacks may come from threads other than the test's.
class CountingStates : public vex::pubsub::StateListener {
public:
    void onDisconnected() override { ++disconnected; }
    void onReconnected() override { ++reconnected; }
    void onClosed() override { ++closed; }
    std::atomic<int> disconnected{0}, reconnected{0}, closed{0};
};

// Never connected. Tests push inbound messages by calling onNext directly, as the transport would.
std::shared_ptr<ClientImpl> unconnectedClient() {
    return std::make_shared<ClientImpl>(ClientImpl::Options{
        {"service.url", "wss://127.0.0.1:1/ws"}, {"authnz.url", "https://127.0.0.1:1/login"}});
}

// Chunks 3, 1, 2 of one uuid are joined by chunk number and delivered once as "one-two-three". A
// publish on a topic with no listener reaches nobody.
TEST(ClientDispatch, ChunksInAnyOrderReachListenersOnceWhole) {
    auto client = unconnectedClient();
    Payloads payloads;
    client->subscribe("/a/t", payloads.listener("/a/t"));
    auto chunk = [](std::uint32_t n, const std::string& part) {
        return Message("publish", "/a/t", part, "uuid-7", {}, 3, n, false);
    };
    client->onNext(chunk(3, "three"));
    client->onNext(Message("publish", "/a/other", "nobody listens", "x", {}, 1, 1, false));
    client->onNext(chunk(1, "one-"));
    client->onNext(chunk(2, "two-"));
    // An acknowledgement type nobody waits for is delivered like a publish on its topic.
    client->onNext(Message("unsubscribeResponse", "/a/t", "as publish", "y", {}, 1, 1, false));
    ASSERT_TRUE(payloads.waitFor(2));
    // The two deliveries may come from different threads in either order, so they are sorted
    // before comparing.
    std::sort(payloads.received.begin(), payloads.received.end());
    EXPECT_EQ(payloads.received, (std::vector<std::string>{"as publish", "one-two-three"}));
}

// A completion while idle does nothing. The first error moves the client to Closed and tells the
// state listener once, even though the listener was added twice. The error observer still hears
// every error. After shutdown the state is Destroyed and further errors reach no observer.
TEST(ClientDispatch, StateFollowsErrorsAndCompletionsAsTabled) {
    auto client = unconnectedClient();
    auto states = std::make_shared<CountingStates>();
    client->addStateListener(states);
    client->addStateListener(states);  // held once
    int observed = 0;
    client->setErrorObserver([&observed](std::exception_ptr) { ++observed; });

    client->onComplete();  // not connected: nothing happens
    EXPECT_EQ(client->getState(), vex::pubsub::ClientState::Idle);
    client->onError(std::make_exception_ptr(std::runtime_error("socket broke")));
    EXPECT_EQ(client->getState(), vex::pubsub::ClientState::Closed);
    client->onError(std::make_exception_ptr(std::runtime_error("again")));
    client->onComplete();  // a completion after an error changes nothing
    EXPECT_EQ(client->getState(), vex::pubsub::ClientState::Closed);
    EXPECT_EQ(states->closed, 1);
    EXPECT_EQ(states->disconnected, 0);
    // Both errors reached the observer, although only the first changed the state.
    EXPECT_EQ(observed, 2);

    client->removeStateListener(states);
    client->shutdown();
    EXPECT_EQ(client->getState(), vex::pubsub::ClientState::Destroyed);
    client->onError(std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_EQ(observed, 2);
}

}  // namespace
