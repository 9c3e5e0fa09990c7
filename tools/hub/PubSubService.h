// The hub's publish/subscribe service: secure WebSocket on 127.0.0.1, one I/O thread serving every
// connection, the rules of PubSubRouter. For tests it can drop or break every connection on
// request, and can be told never to complete the WebSocket upgrade.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "HubCertificates.h"
#include "TokenRegistry.h"

namespace zkhub {

class PubSubService {
public:
    static constexpr const char* kPath = "/websocket/agent";
    // Largest frame a connection may send; a bigger one ends that connection.
    static constexpr std::size_t kMaxFrameBytes = 64u * 1024u * 1024u;
    // A receiver with this much still unsent is too slow to keep; its connection is broken.
    static constexpr std::size_t kMaxQueuedBytes = 512u * 1024u * 1024u;

    struct Options {
        int port = 0;                // 0: any free port
        bool refuseUpgrade = false;  // accept TLS, read the upgrade request, never answer it
    };

    // Binds 127.0.0.1:port and starts serving. Throws std::runtime_error when it cannot.
    PubSubService(const HubCertificates& certificates, TokenRegistry& tokens, Options options);
    ~PubSubService();
    PubSubService(const PubSubService&) = delete;
    PubSubService& operator=(const PubSubService&) = delete;

    int port() const;
    // wss://127.0.0.1:PORT/websocket/agent
    std::string url() const;

    // Ends every open connection with a close frame (1001, going away), as a restarting service
    // would. Any thread.
    void dropAllConnections();
    // Cuts every connection without a close frame, as a failing network would. Any thread.
    void breakAllConnections();
    // From now on, new connections are held without an answer to their upgrade request, as with
    // Options::refuseUpgrade. Any thread.
    void refuseUpgrades();
    // Connections currently open (upgraded or waiting for the upgrade). Any thread.
    std::size_t connectionCount() const;

    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace zkhub
