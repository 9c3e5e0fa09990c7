// The IO server stand-in of the agent's unit tests.
#include "fakeIoServer.h"

#include <nanomsg/nn.h>
#include <nanomsg/pair.h>

#include <stdexcept>

namespace agenttest {

FakeIoServer::FakeIoServer() {
    _socket = nn_socket(AF_SP, NN_PAIR);
    if (_socket < 0) {
        throw std::runtime_error("nn_socket");
    }
    int unlimited = -1;
    nn_setsockopt(_socket, NN_SOL_SOCKET, NN_RCVMAXSIZE, &unlimited, sizeof unlimited);
    if (nn_bind(_socket, "tcp://127.0.0.1:18834") < 0) {
        nn_close(_socket);
        throw std::runtime_error(std::string("nn_bind 18834: ") + nn_strerror(nn_errno()));
    }
}

FakeIoServer::~FakeIoServer() {
    nn_close(_socket);
}

std::optional<Bytes> FakeIoServer::receive(std::chrono::milliseconds timeout) {
    int ms = static_cast<int>(timeout.count());
    nn_setsockopt(_socket, NN_SOL_SOCKET, NN_RCVTIMEO, &ms, sizeof ms);
    void* message = nullptr;
    const int length = nn_recv(_socket, &message, NN_MSG, 0);
    if (length < 0) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const uint8_t*>(message);
    Bytes result(bytes, bytes + length);
    nn_freemsg(message);
    return result;
}

bool FakeIoServer::send(const Bytes& message, std::chrono::milliseconds timeout) {
    int ms = static_cast<int>(timeout.count());
    nn_setsockopt(_socket, NN_SOL_SOCKET, NN_SNDTIMEO, &ms, sizeof ms);
    return nn_send(_socket, message.data(), message.size(), 0) == static_cast<int>(message.size());
}

Bytes goodbyeBytes() {
    return {0x63, 0x6C, 0x20, 0x63, 0x6C, 0x6F, 0x73, 0x65, 0x64, 0x00};
}

}  // namespace agenttest
