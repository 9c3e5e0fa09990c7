// The bare library underneath the publish/subscribe path, for comparison: a Boost.Beast WebSocket
// echo server on TLS (its own thread) and a Beast client that bounces messages off it.
#pragma once

#include <memory>
#include <string>

class BareWssEcho {
public:
    // The server presents `certificatePath`/`keyPath` on 127.0.0.1; the client trusts `caPath`.
    BareWssEcho(const std::string& certificatePath, const std::string& keyPath,
                const std::string& caPath);
    ~BareWssEcho();
    BareWssEcho(const BareWssEcho&) = delete;
    BareWssEcho& operator=(const BareWssEcho&) = delete;

    // Sends `payload` as one text message and reads the echo into `echoed`.
    void roundTrip(const std::string& payload, std::string& echoed);

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};
