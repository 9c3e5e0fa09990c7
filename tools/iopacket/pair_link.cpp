// One end of the IO server's nanomsg PAIR link.
#include "zk/pair_link.h"

#include <nanomsg/nn.h>
#include <nanomsg/pair.h>

#include <stdexcept>
#include <string>

namespace zk::io {

PairLink::PairLink(int port, PairRole role) {
    _socket = nn_socket(AF_SP, NN_PAIR);
    if (_socket < 0) {
        throw std::runtime_error("nn_socket");
    }
    int unlimited = -1;
    // This lifts nanomsg's default limit on the size of a received message, so large IO responses
    // are accepted. The result is not checked.
    nn_setsockopt(_socket, NN_SOL_SOCKET, NN_RCVMAXSIZE, &unlimited, sizeof unlimited);
    const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
    const bool bound = role == PairRole::Bind;
    // The Bind role listens on the port in the server's place; the Connect role dials it.
    if ((bound ? nn_bind(_socket, address.c_str()) : nn_connect(_socket, address.c_str())) < 0) {
        // The error text is read before nn_close, which could change nn_errno.
        const std::string reason = nn_strerror(nn_errno());
        nn_close(_socket);
        throw std::runtime_error((bound ? "nn_bind " : "nn_connect ") + address + ": " + reason);
    }
}

PairLink::~PairLink() {
    if (_socket >= 0) {
        nn_close(_socket);
    }
}

// The time-out is set on the socket again on every call. The send succeeds only when nn_send
// reports the whole message; a negative return, on time-out or error, gives false.
bool PairLink::send(const Bytes& message, std::chrono::milliseconds timeout) {
    int ms = static_cast<int>(timeout.count());
    nn_setsockopt(_socket, NN_SOL_SOCKET, NN_SNDTIMEO, &ms, sizeof ms);
    const int sent = nn_send(_socket, message.data(), message.size(), 0);
    return sent == static_cast<int>(message.size());
}

std::optional<Bytes> PairLink::receive(std::chrono::milliseconds timeout) {
    int ms = static_cast<int>(timeout.count());
    nn_setsockopt(_socket, NN_SOL_SOCKET, NN_RCVTIMEO, &ms, sizeof ms);
    void* message = nullptr;
    // NN_MSG has nanomsg allocate a buffer the size of the message. Its bytes are copied into the
    // result, and the buffer is then released with nn_freemsg.
    const int length = nn_recv(_socket, &message, NN_MSG, 0);
    if (length < 0) {
        return std::nullopt;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    Bytes result(bytes, bytes + length);
    nn_freemsg(message);
    return result;
}

}  // namespace zk::io
