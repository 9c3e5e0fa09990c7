// The secure WebSocket underneath the publish/subscribe transport: one TLS connection to the service,
// an I/O loop run by the caller's thread, and sends that other threads hand over to that loop.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <openssl/types.h>

namespace vex {
namespace pubsub {

class WebSocketClient {
public:
    // All callbacks run on the thread inside run(). A callback that blocks stalls reading and
    // sending on this connection alike.
    struct Callbacks {
        std::function<void()> onOpen;
        // `data` is valid only during the call.
        std::function<void(const char* data, std::size_t size)> onMessage;
        // The peer's close frame arrived (also as the answer to our own close).
        std::function<void(int status, const std::string& reason)> onClose;
        // The connection failed or broke without a close frame.
        std::function<void(const std::string& message)> onError;
    };

    // Largest message accepted from the service; a bigger one ends the connection with an error.
    static constexpr std::size_t kMaxMessageBytes = 64u * 1024u * 1024u;

    // `serverAddress` is host ":" port path, e.g. "example.com:443/websocket/agent" or
    // "[::1]:8443/ws". Throws std::invalid_argument when it does not have that form.
    explicit WebSocketClient(const std::string& serverAddress);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // The TLS context of the connection, for the trust store; change it before run().
    SSL_CTX* sslContext();
    // Server certificate and host name checks, on unless switched off before run().
    void setVerifyPeer(bool verify);
    // Install before run().
    void setCallbacks(Callbacks callbacks);

    const std::string& host() const;
    const std::string& port() const;
    const std::string& path() const;

    // Connects, runs the TLS and WebSocket handshakes and then the I/O loop; returns when the
    // connection has ended. Call once.
    void run();

    // Sends one final text frame and waits until it was written; false when the connection is not
    // (or no longer) open. Any thread except the one inside run().
    bool sendText(const void* data, std::size_t size);

    // Starts the closing handshake with `status` and `reason`; before the connection opened it
    // gives up the attempt instead. Returns at once; any thread.
    void close(int status, const std::string& reason);

    // Drops the connection without a closing handshake and without reporting it through the
    // callbacks; run() returns soon after. Any thread.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace pubsub
}  // namespace vex
