// The remote host's view of the board, measured along the whole road (zkhost's library, zkhub, the
// agent, zkioserver on the simulated board), each figure beside the bare layer underneath in the
// same run:
//   - pin reads per second through the road, beside a bare publish-to-delivery round trip of the
//     same message between two publish/subscribe clients through zkhub, and beside pin reads sent
//     straight to zkioserver over nanomsg;
//   - a 6 MiB IO answer (a serial receive) end to end, beside zkhub delivering the same answer text
//     from one bare client to another;
//   - the agent's resident memory after start, after 10,000 relayed requests, and after the 6 MiB
//     answers.
// It takes port 18834 (the agent's); run it when no test or demo holds that port.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "IO_requestIds.h"
#include "vex/pubsub/Client.h"
#include "zkbench/bench_support.h"
#include "zk/host/HostSession.h"
#include "zk/pair_link.h"
#include "zktest/board_road.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRateRoundTrips = 2000;
constexpr int kRelayedForMemory = 10000;
constexpr int kLargeAnswers = 5;
// The largest answer the agent accepts is 6291456 bytes: 10 bytes of packet and this much data.
constexpr uint32_t kLargeData = 6291456 - 10;

struct Figures {
    double perSecond;
    double medianMs;
    double p99Ms;
};

template <typename Step>
Figures measure(int count, Step step) {
    std::vector<double> ms;
    ms.reserve(count);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(ms.begin(), ms.end());
    return {count / seconds, ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

void print(const char* what, const Figures& f) {
    std::printf("  %-46s %9.1f round trips/s  median %7.3f ms  p99 %7.3f ms\n", what, f.perSecond,
                f.medianMs, f.p99Ms);
}

// Two bare publish/subscribe clients through zkhub: the asker publishes on "ping", the answerer's
// listener publishes a reply on "pong", the asker's listener receives it. Both publishes wait for
// the service's acknowledgement, as the host's and the agent's do.
class BarePair {
public:
    BarePair(const zk::host::HubAddress& hub, const std::string& user, const std::string& password)
        : _ping("/" + user + "/pi/bench/ping"), _pong("/" + user + "/pi/bench/pong") {
        const auto token = zk::host::HostSession::login(hub, user, password);
        const vex::pubsub::Client::Options options{{"service.url", hub.wsUrl},
                                                   {"authnz.url", hub.loginUrl}};
        _asker = std::make_unique<vex::pubsub::Client>(options);
        _answerer = std::make_unique<vex::pubsub::Client>(options);
        for (auto* client : {_asker.get(), _answerer.get()}) {
            auto connected = client->connectToPubSubServer(token);
            if (!connected.wait_for(20s) || !connected.get()) {
                throw std::runtime_error("a bare client did not connect");
            }
        }
        subscribe(*_answerer, _ping, [this](const std::string&, const std::string& payload) {
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                reply = _reply.empty() ? payload : _reply;
            }
            _answerer->publish(_pong, reply).wait_for(5s);
        });
        subscribe(*_asker, _pong, [this](const std::string&, const std::string& payload) {
            std::lock_guard<std::mutex> lock(_mutex);
            _received = payload.size();
            _changed.notify_all();
        });
    }

    // Every ping is answered with `reply` (empty: the ping's own payload).
    void replyWith(std::string reply) {
        std::lock_guard<std::mutex> lock(_mutex);
        _reply = std::move(reply);
    }

    std::size_t roundTrip(const std::string& payload) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _received.reset();
        }
        auto acknowledged = _asker->publish(_ping, payload);
        acknowledged.wait_for(5s);
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_changed.wait_for(lock, 30s, [&] { return _received.has_value(); })) {
            throw std::runtime_error("a bare round trip got no answer");
        }
        return *_received;
    }

private:
    static void subscribe(vex::pubsub::Client& client, const std::string& topic,
                          vex::pubsub::TopicListener::Callback callback) {
        auto listener = std::make_shared<vex::pubsub::TopicListener>(topic, std::move(callback));
        auto done = client.subscribe(topic, listener);
        if (!done.wait_for(5s) || !done.get()) {
            throw std::runtime_error("could not subscribe to " + topic);
        }
    }

    std::string _ping;
    std::string _pong;
    std::unique_ptr<vex::pubsub::Client> _asker;
    std::unique_ptr<vex::pubsub::Client> _answerer;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::optional<std::size_t> _received;
    std::string _reply;
};

zk::io::Request pinRead() {
    zk::io::Request request;
    request.requestId = READDIGITALPIN;
    zk::io::appendU32(request.data, 21);
    return request;
}

zk::io::Request pinConfigure() {
    zk::io::Request request;
    request.requestId = CONFIGUREDIGITALPIN;
    zk::io::appendU32(request.data, 21);
    zk::io::appendU8(request.data, 0);
    return request;
}

void expectAnswer(const zk::io::Response& response, uint16_t requestId) {
    if (response.requestId != requestId || response.status != 0) {
        throw std::runtime_error("unexpected answer to request " + std::to_string(requestId));
    }
}

int run() {
    const std::string bin = zkbench::binDirectory();
    std::printf("starting zkhub, the agent and zkioserver on the simulated board ...\n");
    auto road = zktest::BoardRoad::start(bin);
    const pid_t agent = road->agent().pid();
    const double rssStart = zkbench::residentMiB(agent);

    // The IO server alone: its own client link, before the agent opens its connection.
    Figures direct{};
    {
        zk::io::PairLink link(18834);
        const auto exchange = [&](const zk::io::Request& request) {
            if (!link.send(zk::io::encodeRequest(request)))
                throw std::runtime_error("send failed");
            const auto answer = link.receive(10s);
            if (!answer)
                throw std::runtime_error("zkioserver did not answer");
        };
        exchange(pinConfigure());
        direct = measure(kRateRoundTrips, [&] { exchange(pinRead()); });
    }

    auto session = road->hostSession();
    if (!session->openIo()) {
        throw std::runtime_error("the agent could not open its IO connection");
    }
    expectAnswer(session->ioRequest(pinConfigure()), CONFIGUREDIGITALPIN);

    BarePair bare(road->hubAddress(), road->options().user, road->options().password);
    // The same text the host publishes for a pin read.
    const std::string pinReadMessage =
        "08" + zk::host::encodeBase64(zk::io::encodeRequest(pinRead()));
    bare.roundTrip(pinReadMessage);

    std::printf("\npin read round trips (%d each):\n", kRateRoundTrips);
    const Figures viaRoad = measure(
        kRateRoundTrips, [&] { expectAnswer(session->ioRequest(pinRead()), READDIGITALPIN); });
    const Figures viaHub = measure(kRateRoundTrips, [&] { bare.roundTrip(pinReadMessage); });
    print("host -> zkhub -> agent -> zkioserver and back", viaRoad);
    print("bare publish-to-delivery via zkhub", viaHub);
    print("bare nanomsg to zkioserver", direct);
    std::printf("  the road takes %.2fx the bare hub round trip's time, %.1fx the bare IO link's\n",
                viaHub.perSecond / viaRoad.perSecond, direct.perSecond / viaRoad.perSecond);

    const int more = kRelayedForMemory - kRateRoundTrips - 1;
    measure(more, [&] { expectAnswer(session->ioRequest(pinRead()), READDIGITALPIN); });
    const double rssAfterRequests = zkbench::residentMiB(agent);

    // A 6 MiB answer: a serial receive of that much (the simulated port fills what is not there).
    zk::io::Request open;
    open.requestId = OPENSCIBUS;
    zk::io::appendU8(open.data, 1);
    zk::io::appendU32(open.data, 15);
    zk::io::appendU32(open.data, 14);
    zk::io::appendU8(open.data, 0);
    for (char c : std::string("/dev/ttyS0"))
        open.data.push_back(static_cast<uint8_t>(c));
    open.data.push_back(0);
    expectAnswer(session->ioRequest(open), OPENSCIBUS);
    zk::io::Request receive;
    receive.requestId = SCIRECEIVE;
    zk::io::appendU32(receive.data, 0);
    zk::io::appendU32(receive.data, kLargeData);
    const auto largeAnswer = [&] {
        const auto response = session->ioRequest(receive);
        if (response.requestId != SCIRECEIVE || response.data.size() != kLargeData) {
            throw std::runtime_error("the 6 MiB answer did not arrive whole");
        }
    };
    largeAnswer();
    const double rssAfterFirstLarge = zkbench::residentMiB(agent);
    const Figures large = measure(kLargeAnswers, largeAnswer);
    const double rssAfterLarge = zkbench::residentMiB(agent);

    // The same answer text from a bare client: "b" and the Base64 of 6291456 bytes.
    bare.replyWith("b" + zk::host::encodeBase64(std::vector<uint8_t>(6291456, 0)));
    const Figures largeBare = measure(kLargeAnswers, [&] {
        if (bare.roundTrip(pinReadMessage) != 1 + 8388608) {
            throw std::runtime_error("the bare 6 MiB answer did not arrive whole");
        }
    });
    const double mb = 6291456 / 1e6;
    std::printf("\n6 MiB IO answer end to end (%d each):\n", kLargeAnswers);
    std::printf("  %-46s %9.1f ms median  %7.1f MB/s\n", "serial receive through the road",
                large.medianMs, mb / (large.medianMs / 1000));
    std::printf("  %-46s %9.1f ms median  %7.1f MB/s\n", "bare: the same answer text via zkhub",
                largeBare.medianMs, mb / (largeBare.medianMs / 1000));

    session->closeIo();
    std::printf("\nagent resident memory:\n");
    std::printf("  after start                       %7.1f MiB\n", rssStart);
    std::printf("  after %5d relayed requests       %7.1f MiB\n", kRelayedForMemory,
                rssAfterRequests);
    std::printf("  after 1 answer of 6 MiB            %7.1f MiB\n", rssAfterFirstLarge);
    std::printf("  after %d answers of 6 MiB          %7.1f MiB\n", kLargeAnswers + 1,
                rssAfterLarge);
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_host_roundtrip: %s\n", e.what());
        return 1;
    }
}
