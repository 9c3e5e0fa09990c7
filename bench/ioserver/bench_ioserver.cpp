// Round trips per second of CONNECT through zkioserver, against the same request bounced by a bare
// nanomsg PAIR echo peer in the same run, and zkioserver's resident memory before and after 10,000
// requests. Both peers run as separate processes so the comparison includes the same hops.
#include <nanomsg/nn.h>
#include <nanomsg/pair.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "zk/io_packet_codec.h"
#include "zk/pair_link.h"
#include "zkbench/bench_support.h"

namespace {

constexpr int kWarmup = 1000;
constexpr int kRoundTrips = 20000;
constexpr int kMemoryRequests = 10000;

int freePort() {
    // Below the ephemeral range, spread by pid so two runs on one machine do not collide.
    return 20000 + (getpid() % 20000);
}

// The bare peer: receive a message, send it back, for ever.
[[noreturn]] void runEchoPeer(int port) {
    const int sock = nn_socket(AF_SP, NN_PAIR);
    const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
    if (sock < 0 || nn_bind(sock, address.c_str()) < 0) {
        _exit(2);
    }
    for (;;) {
        void* message = nullptr;
        const int length = nn_recv(sock, &message, NN_MSG, 0);
        if (length < 0) {
            continue;
        }
        nn_send(sock, &message, NN_MSG, 0);
    }
}

pid_t startServer(int port) {
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        const std::string server = zkbench::binDirectory() + "/zkioserver";
        const std::string portText = std::to_string(port);
        setenv("ZK_BOARD", "sim", 1);
        execl(server.c_str(), server.c_str(), portText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

pid_t startEchoPeer(int port) {
    const pid_t pid = fork();
    if (pid == 0) {
        runEchoPeer(port);
    }
    return pid;
}

// Sends `count` requests one after another, each waiting for its answer. Returns round trips per
// second, or a negative value when an answer went missing.
double roundTrips(zk::io::PairLink& link, const zk::io::Bytes& request, int count) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (!link.send(request) || !link.receive(std::chrono::seconds(5))) {
            return -1;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return count / elapsed.count();
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main() {
    zk::io::Request connect;
    connect.requestId = 0xFF01;
    connect.uniqueId = 7;
    const zk::io::Bytes request = zk::io::encodeRequest(connect);  // 9 bytes

    const int serverPort = freePort();
    const int echoPort = serverPort + 1;
    const pid_t server = startServer(serverPort);
    const pid_t echo = startEchoPeer(echoPort);

    int status = 0;
    {
        zk::io::PairLink serverLink(serverPort);
        zk::io::PairLink echoLink(echoPort);
        if (roundTrips(serverLink, request, 1) < 0 || roundTrips(echoLink, request, 1) < 0) {
            fprintf(stderr, "a peer did not answer\n");
            stop(server);
            stop(echo);
            return 1;
        }
        const double rssStart = zkbench::residentMiB(server);
        roundTrips(serverLink, request, kMemoryRequests);
        const double rssAfter = zkbench::residentMiB(server);

        roundTrips(serverLink, request, kWarmup);
        roundTrips(echoLink, request, kWarmup);
        // Interleave the two measurements so background load affects both alike.
        double serverRate = 0;
        double echoRate = 0;
        for (int round = 0; round < 2; ++round) {
            serverRate += roundTrips(serverLink, request, kRoundTrips / 2);
            echoRate += roundTrips(echoLink, request, kRoundTrips / 2);
        }
        serverRate /= 2;
        echoRate /= 2;

        printf("request: CONNECT, %zu bytes, %d round trips each, one at a time\n", request.size(),
               kRoundTrips);
        printf("  zkioserver          %10.0f round trips/s  (%.1f us each)\n", serverRate,
               1e6 / serverRate);
        printf("  bare PAIR echo      %10.0f round trips/s  (%.1f us each)\n", echoRate,
               1e6 / echoRate);
        printf("  server/echo ratio   %10.3f  (server costs %+.1f %% over the bare echo)\n",
               serverRate / echoRate, (echoRate / serverRate - 1) * 100);
        printf(
            "zkioserver resident memory: %.2f MiB after start, %.2f MiB after %d more requests\n",
            rssStart, rssAfter, kMemoryRequests);
        if (serverRate <= 0 || echoRate <= 0) {
            status = 1;
        }
    }
    stop(server);
    stop(echo);
    return status;
}
