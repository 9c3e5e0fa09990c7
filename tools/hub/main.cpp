// zkhub: the local publish/subscribe hub. It stands in for the maker's cloud on this machine:
// login over HTTPS now, the WebSocket and drive services beside it, all on loopback, all with the
// certificate of its own CA. It runs until SIGINT or SIGTERM and then ends with status 0.
#include <signal.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "HubCertificates.h"
#include "HubDescription.h"
#include "HubOptions.h"
#include "LoginService.h"
#include "PubSubService.h"
#include "TokenRegistry.h"

namespace {

constexpr int kStatusUsage = 2;
constexpr int kStatusStartFailed = 1;

// Blocked before any service thread starts, so only the main thread's sigwait takes them.
// SIGUSR1 drops every publish/subscribe connection with a close frame, SIGUSR2 cuts them without
// one, SIGHUP drops them and answers no upgrade any more: tests use them to play a restarting
// service, a failing network and a service that went away.
sigset_t hubSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

int main(int argc, char** argv) {
    zkhub::HubOptions options;
    try {
        options = zkhub::parseHubOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const zkhub::UsageError& e) {
        std::cerr << "zkhub: " << e.what() << '\n' << zkhub::kUsage;
        return kStatusUsage;
    }

    sigset_t signals = hubSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        zkhub::HubCertificates certificates = zkhub::HubCertificates::ensure(options.directory);
        zkhub::TokenRegistry tokens;
        zkhub::LoginService login(certificates, options.users, tokens, options.loginPort);
        zkhub::PubSubService::Options pubsubOptions;
        pubsubOptions.port = options.wsPort;
        pubsubOptions.refuseUpgrade = options.refuseUpgrade;
        zkhub::PubSubService pubsub(certificates, tokens, pubsubOptions);

        zkhub::HubEndpoints endpoints;
        endpoints.caPath = certificates.caPath();
        endpoints.loginUrl = login.url();
        endpoints.wsUrl = pubsub.url();

        std::cout << zkhub::writeHubDescription(options.directory, endpoints) << std::endl;

        for (;;) {
            int received = 0;
            sigwait(&signals, &received);
            if (received == SIGUSR1) {
                pubsub.dropAllConnections();
            } else if (received == SIGUSR2) {
                pubsub.breakAllConnections();
            } else if (received == SIGHUP) {
                pubsub.refuseUpgrades();
                pubsub.dropAllConnections();
            } else {
                break;
            }
        }
        pubsub.stop();
        login.stop();
    } catch (const std::exception& e) {
        std::cerr << "zkhub: " << e.what() << '\n';
        return kStatusStartFailed;
    }
    return 0;
}
