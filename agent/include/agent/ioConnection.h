// The cloud agent's link to zkioserver: one nanomsg PAIR socket to tcp://127.0.0.1:18834 that
// carries IO packets as whole messages without looking into them.
#pragma once

#include <mutex>

// Opened and closed on the remote host's request, closed by the heartbeat when the host has gone.
//
// No operation takes _mutex: callers hold it around each single call, so that a close from the
// heartbeat can fall between the write and the read of a forwarded request (the read then fails
// cleanly). No operation throws for a nanomsg failure; each failure is logged and reported by its
// return value.
class ioConnection {
public:
    // The IO server's port; zkioserver must be started with this number as its argument.
    static constexpr int kServerPort = 18834;
    // Largest message the socket accepts; the caller's receive buffer holds one byte more.
    static constexpr int kRecvMaxSize = 6291456;
    static constexpr int kDefaultRecvTimeoutMs = 10000;

    ioConnection() = default;
    ~ioConnection();
    ioConnection(const ioConnection&) = delete;
    ioConnection& operator=(const ioConnection&) = delete;

    // Opens the socket and adds the endpoint. nanomsg connects in the background, so this succeeds
    // while zkioserver is not yet listening; the first write then waits up to the send time-out.
    // An open socket is closed first (with its goodbye), so the server never sees two peers.
    bool connect();

    // Sends the goodbye "cl closed\0", shuts the endpoint down and closes the socket. Does nothing
    // when closed.
    void close();

    // Sends `len` bytes as one message; the number sent, or -1.
    int write(const void* data, int len);

    // Receives the next message into `dst`, which must hold kRecvMaxSize + 1 bytes; its length or
    // -1. A time-out set with setRecvTimeout governs this one read: afterwards the default is back.
    int read(void* dst);

    // The receive time-out of the next read, in milliseconds; nn_setsockopt's result.
    int setRecvTimeout(int ms);

    bool isConnected() const { return _sockfd != -1; }

    // Held by the caller around each single call above.
    std::mutex _mutex;

private:
    // Closes `_sockfd` without a goodbye and forgets it.
    void discardSocket();

    int _sockfd = -1;
    int _endpointId = -1;
    int _recvTimeoutMs = kDefaultRecvTimeoutMs;
    int _sendTimeoutMs = 10000;
    int _reconnectIntervalMs = 5;
    int _recvMaxSize = kRecvMaxSize;
};
