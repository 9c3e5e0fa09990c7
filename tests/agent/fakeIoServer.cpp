// The IO server stand-in of the agent's unit tests.
#include "fakeIoServer.h"

namespace agenttest {

// The agent always connects to 18834.
FakeIoServer::FakeIoServer() : _link(18834, zk::io::PairRole::Bind) {}

std::optional<Bytes> FakeIoServer::receive(std::chrono::milliseconds timeout) {
    return _link.receive(timeout);
}

bool FakeIoServer::send(const Bytes& message, std::chrono::milliseconds timeout) {
    return _link.send(message, timeout);
}

Bytes goodbyeBytes() {
    return {0x63, 0x6C, 0x20, 0x63, 0x6C, 0x6F, 0x73, 0x65, 0x64, 0x00};
}

}  // namespace agenttest
