// ioConnection against an IO server stand-in on port 18834: the closed state, the goodbye bytes,
// a second connect, the largest message, and the one-shot receive time-out.
#include <gtest/gtest.h>

#include <thread>

#include "agent/ioConnection.h"
#include "fakeIoServer.h"

using namespace std::chrono_literals;
using agenttest::Bytes;
using agenttest::FakeIoServer;

namespace {

std::unique_ptr<unsigned char[]> receiveBuffer() {
    return std::unique_ptr<unsigned char[]>(new unsigned char[ioConnection::kRecvMaxSize + 1]);
}

// Writes through the connection until the server has one message (the first write may race the
// background connect).
Bytes roundTripToServer(ioConnection& io, FakeIoServer& server, const Bytes& message) {
    EXPECT_EQ(io.write(message.data(), static_cast<int>(message.size())),
              static_cast<int>(message.size()));
    return server.receive(5s).value_or(Bytes{});
}

}  // namespace

TEST(IoConnection, ClosedConnectionRefusesEverythingAndSendsNothing) {
    FakeIoServer server;
    ioConnection io;
    auto buffer = receiveBuffer();
    const unsigned char byte = 1;
    EXPECT_FALSE(io.isConnected());
    EXPECT_EQ(io.write(&byte, 1), -1);
    EXPECT_EQ(io.read(buffer.get()), -1);
    io.close();
    EXPECT_FALSE(server.receive(300ms)) << "a closed connection says no goodbye";
}

TEST(IoConnection, CloseSendsTheGoodbyeBytesThenReportsClosed) {
    FakeIoServer server;
    ioConnection io;
    ASSERT_TRUE(io.connect());
    EXPECT_TRUE(io.isConnected());
    EXPECT_EQ(roundTripToServer(io, server, {0xAA, 0x01}), (Bytes{0xAA, 0x01}));
    io.close();
    EXPECT_FALSE(io.isConnected());
    EXPECT_EQ(server.receive(5s), agenttest::goodbyeBytes());
}

TEST(IoConnection, SecondConnectClosesTheFirstSocketSoTheServerPairsWithTheNewOne) {
    FakeIoServer server;
    ioConnection io;
    ASSERT_TRUE(io.connect());
    EXPECT_EQ(roundTripToServer(io, server, {1}), (Bytes{1}));
    ASSERT_TRUE(io.connect());
    EXPECT_EQ(server.receive(5s), agenttest::goodbyeBytes());
    // A PAIR server takes one peer: were the first socket still open, this would never arrive.
    EXPECT_EQ(roundTripToServer(io, server, {2}), (Bytes{2}));
    auto buffer = receiveBuffer();
    ASSERT_TRUE(server.send({3, 4}));
    ASSERT_EQ(io.read(buffer.get()), 2);
    EXPECT_EQ(buffer[0], 3);
}

TEST(IoConnection, ReadTakesTheLargestMessageWholeAndRefusesALargerOne) {
    FakeIoServer server;
    ioConnection io;
    ASSERT_TRUE(io.connect());
    roundTripToServer(io, server, {0});
    auto buffer = receiveBuffer();
    buffer[ioConnection::kRecvMaxSize] = 0xEE;

    Bytes largest(ioConnection::kRecvMaxSize);
    for (size_t i = 0; i < largest.size(); ++i) {
        largest[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_TRUE(server.send(largest));
    ASSERT_EQ(io.read(buffer.get()), ioConnection::kRecvMaxSize);
    EXPECT_TRUE(std::equal(largest.begin(), largest.end(), buffer.get()));
    EXPECT_EQ(buffer[ioConnection::kRecvMaxSize], 0xEE) << "the byte past the message is untouched";

    Bytes tooLarge(ioConnection::kRecvMaxSize + 1, 0x55);
    server.send(tooLarge, 2s);
    io.setRecvTimeout(1000);
    EXPECT_EQ(io.read(buffer.get()), -1);
    EXPECT_EQ(buffer[ioConnection::kRecvMaxSize], 0xEE);
}

TEST(IoConnection, ReceiveTimeOutGovernsOnlyTheNextRead) {
    FakeIoServer server;
    ioConnection io;
    ASSERT_TRUE(io.connect());
    roundTripToServer(io, server, {0});
    auto buffer = receiveBuffer();

    ASSERT_EQ(io.setRecvTimeout(200), 0);
    EXPECT_EQ(io.read(buffer.get()), -1) << "nothing comes within 200 ms";

    // The next read waits the default 10 s again: an answer 1.5 s late still arrives.
    std::thread lateAnswer([&server] {
        std::this_thread::sleep_for(1500ms);
        server.send({9, 9, 9});
    });
    EXPECT_EQ(io.read(buffer.get()), 3);
    lateAnswer.join();
}
