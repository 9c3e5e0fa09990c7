// Publish-to-delivery round trips between two publish/subscribe clients through zkhub (client A
// publishes, client B's listener publishes the payload back, A's listener receives it: four
// WebSocket hops), beside the same payload bounced off a bare Beast WebSocket echo on TLS (two
// hops), in the same run; then the resident memory of zkhub and of this client process around 200
// messages of 6 MiB.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "bare_wss_echo.h"
#include "vex/pubsub/Client.h"
#include "zkbench/bench_support.h"
#include "vex/pubsub/TopicListener.h"
#include "vex/pubsub/UserPasswordCredentials.h"

// Passed to posix_spawn so that zkhub inherits this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kSmall = 64;
constexpr std::size_t kLarge = 6 * 1024 * 1024;
constexpr int kSmallRoundTrips = 2000;
constexpr int kLargeRoundTrips = 30;
// 100 round trips carry 200 messages of 6 MiB.
constexpr int kMemoryRoundTrips = 100;

const std::string kPing = "/bench/pi/0/ping";
const std::string kPong = "/bench/pi/0/pong";

// Runs zkhub in a fresh temporary directory and reads its URLs and CA path from the hub.json it
// writes there. The destructor stops the process and removes the files.
struct Hub {
    pid_t pid = -1;
    std::string directory;
    std::string wsUrl;
    std::string loginUrl;
    std::string caPath;

    void start() {
        char pattern[] = "/tmp/zkbench-hub-XXXXXX";
        // mkdtemp replaces the XXXXXX inside `pattern` itself and returns that buffer, which is
        // copied here.
        directory = mkdtemp(pattern);
        const std::string program = zkbench::binDirectory() + "/zkhub";
        std::vector<std::string> args = {program, "--dir", directory, "--user", "bench:bench-pw"};
        std::vector<char*> argv;
        for (auto& arg : args) {
            // These pointers point into `args`, which must outlive the posix_spawn call below.
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // stderr goes to a file beside the directory rather than inside it, so the destructor
        // removes that file separately.
        posix_spawn_file_actions_addopen(&actions, 2, (directory + ".stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start " + program);
        }
        posix_spawn_file_actions_destroy(&actions);
        // Polls every 20 ms for up to 20 s. A missing file and an empty file both read as empty
        // text and count as "not yet".
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            std::ifstream file(directory + "/hub.json");
            std::stringstream text;
            text << file.rdbuf();
            if (!text.str().empty()) {
                Poco::JSON::Parser parser;
                auto root = parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
                wsUrl = root->getValue<std::string>("ws_url");
                loginUrl = root->getValue<std::string>("login_url");
                caPath = root->getValue<std::string>("ca");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("zkhub did not announce itself");
    }

    // Also runs when start() threw after spawning. A pid left at -1 means nothing was started, and
    // an empty directory means no temporary directory was made.
    ~Hub() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!directory.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory, ignored);
            std::filesystem::remove(directory + ".stderr", ignored);
        }
    }
};

// Waits for the payload to come back on the pong topic.
class Returns {
public:
    // Called from the pong listener. The count is updated under the mutex and waiters are woken
    // after it is released.
    void arrived(std::size_t size) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_count;
            _bytes += size;
        }
        _changed.notify_all();
    }
    // Returns false if `count` messages have not arrived within 60 s.
    bool waitFor(long count) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(60), [&] { return _count >= count; });
    }
    long count() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _count;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    long _count = 0;
    std::size_t _bytes = 0;
};

struct Figures {
    double roundTripsPerSecond;
    double megabytesPerSecond;  // payload bytes moved one way per round trip
};

// Example: 30 round trips of 6 MiB (6291456 bytes) in 2 s give 15 round trips/s and 30 × 6291456 /
// 2 / 1e6 ≈ 94.37 MB/s, in decimal megabytes.
Figures figures(int roundTrips, std::size_t size, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return {roundTrips / seconds, roundTrips * static_cast<double>(size) / seconds / 1e6};
}

// The ratio compares only round trips per second, bare over pubsub. A value above 1 means the bare
// echo was faster.
void printComparison(const char* label, const Figures& pubsub, const Figures& bare) {
    std::printf("%-9s pubsub via zkhub: %9.1f round trips/s %9.2f MB/s | bare Beast echo: %9.1f "
                "round trips/s %9.2f MB/s | ratio bare/pubsub %.1fx\n",
                label, pubsub.roundTripsPerSecond, pubsub.megabytesPerSecond, bare.roundTripsPerSecond,
                bare.megabytesPerSecond, bare.roundTripsPerSecond / pubsub.roundTripsPerSecond);
}

}  // namespace

int main() {
    Hub hub;
    try {
        hub.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pubsub_roundtrip: %s\n", e.what());
        return 1;
    }
    // OpenSSL reads SSL_CERT_FILE for its default trust file. It is set before either client is
    // created, so TLS code relying on the default verify paths trusts the hub's CA.
    setenv("SSL_CERT_FILE", hub.caPath.c_str(), 1);

    const vex::pubsub::Client::Options options = {{"service.url", hub.wsUrl},
                                                  {"authnz.url", hub.loginUrl}};
    auto credentials = std::make_shared<vex::pubsub::UserPasswordCredentials>("bench", "bench-pw");
    auto a = std::make_shared<vex::pubsub::Client>(options);
    auto b = std::make_shared<vex::pubsub::Client>(options);
    for (auto* client : {a.get(), b.get()}) {
        auto connected = client->connectToPubSubServer(credentials);
        // A client fails if its future is not ready within 10 s or yields false.
        if (!connected.wait_for(std::chrono::seconds(10)) || !connected.get()) {
            std::fprintf(stderr, "bench_pubsub_roundtrip: a client did not connect\n");
            return 1;
        }
    }
    Returns returns;
    // The ping listener holds only a weak reference to b. Once b is gone, lock() fails and nothing
    // is sent back.
    std::weak_ptr<vex::pubsub::Client> echo = b;
    // The literal Base64 frame skips the JSON library's escaping: the transport's own share.
    std::atomic<bool> base64{false};
    auto pinged = std::make_shared<vex::pubsub::TopicListener>(
        kPing, [echo, &base64](const std::string&, const std::string& payload) {
            if (auto client = echo.lock()) {
                // b answers in the same encoding the run chose, so both legs of a Base64 run go
                // through publishBase64.
                base64 ? client->publishBase64(kPong, payload) : client->publish(kPong, payload);
            }
        });
    auto ponged = std::make_shared<vex::pubsub::TopicListener>(
        kPong, [&returns](const std::string&, const std::string& payload) {
            returns.arrived(payload.size());
        });
    auto subscribed = b->subscribe(kPing, pinged);
    auto subscribedBack = a->subscribe(kPong, ponged);
    // Both subscriptions must be acknowledged before the first publish. Otherwise an early ping or
    // pong could go unheard and waitFor would time out.
    if (!subscribed.wait_for(std::chrono::seconds(10)) || !subscribed.get() ||
        !subscribedBack.wait_for(std::chrono::seconds(10)) || !subscribedBack.get()) {
        std::fprintf(stderr, "bench_pubsub_roundtrip: subscriptions were not acknowledged\n");
        return 1;
    }

    // One publish at a time, waiting for its return: latency-bound, like the agent's requests.
    auto pubsubRun = [&](const std::string& payload, int roundTrips, bool asBase64 = false) {
        // Set before the first publish so that b's answers match this run's encoding.
        base64 = asBase64;
        const auto start = Clock::now();
        for (int i = 0; i < roundTrips; ++i) {
            // The target is computed before publishing, so a return that arrives before waitFor is
            // called still satisfies it.
            const long expected = returns.count() + 1;
            asBase64 ? a->publishBase64(kPing, payload) : a->publish(kPing, payload);
            if (!returns.waitFor(expected)) {
                throw std::runtime_error("a message did not come back");
            }
        }
        return figures(roundTrips, payload.size(), Clock::now() - start);
    };

    // The bare echo serves the hub's own certificate and key from its directory and trusts the
    // same CA. This means both paths use the same TLS credentials.
    BareWssEcho bare(hub.directory + "/server.pem", hub.directory + "/server-key.pem", hub.caPath);
    auto bareRun = [&](const std::string& payload, int roundTrips) {
        std::string echoed;
        const auto start = Clock::now();
        for (int i = 0; i < roundTrips; ++i) {
            bare.roundTrip(payload, echoed);
        }
        return figures(roundTrips, payload.size(), Clock::now() - start);
    };

    try {
        const std::string small(kSmall, 's');
        std::string large(kLarge, 'Q');
        // Warm-up runs whose figures are discarded.
        pubsubRun(small, 100);  // warm-up
        bareRun(small, 100);
        std::printf("Round trips (pubsub: 4 WebSocket hops through zkhub; bare echo: 2 hops)\n");
        printComparison("64 B", pubsubRun(small, kSmallRoundTrips), bareRun(small, kSmallRoundTrips));
        // Measured once and printed beside both the plain and the Base64 pubsub rows.
        const Figures bareLarge = bareRun(large, kLargeRoundTrips);
        printComparison("6 MiB", pubsubRun(large, kLargeRoundTrips), bareLarge);
        printComparison("6 MiB b64", pubsubRun(large, kLargeRoundTrips, true), bareLarge);

        // Memory: sampled every 50 messages; it should level off, not climb with each message.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Each round trip carries two messages, ping and pong, so 100 round trips print as 200
        // messages.
        std::printf("Resident memory (MiB) around %d messages of 6 MiB:\n", 2 * kMemoryRoundTrips);
        std::printf("  messages %4d: zkhub %6.1f  this process (both clients) %6.1f\n", 0,
                    zkbench::residentMiB(hub.pid), zkbench::residentMiB(getpid()));
        // Four batches of 25 round trips, with samples labelled 50, 100, 150 and 200 messages.
        for (int done = 0; done < kMemoryRoundTrips; done += 25) {
            pubsubRun(large, 25);
            std::printf("  messages %4d: zkhub %6.1f  this process (both clients) %6.1f\n",
                        2 * (done + 25), zkbench::residentMiB(hub.pid), zkbench::residentMiB(getpid()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::printf("  after a pause: zkhub %6.1f  this process (both clients) %6.1f\n",
                    zkbench::residentMiB(hub.pid), zkbench::residentMiB(getpid()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pubsub_roundtrip: %s\n", e.what());
        return 1;
    }
    return 0;
}
