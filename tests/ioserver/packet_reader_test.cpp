// The request reader over the real transport: split, joined and stray-byte input, malformed
// lengths, and the writer's wire layout, with a nanomsg PAIR client on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "IO_packet.h"
#include "IO_server.h"
#include "IO_transport.h"
#include <nanomsg/nn.h>
#include "sharedServer.h"
#include "zktest/io_packets.h"
#include "zktest/pair_client.h"
#include "zktest/ports.h"

using zktest::Bytes;
using zktest::fromHex;

namespace {

// serverArgs is static so the pointer stored in the global args still points at live storage after
// SetUp returns; each test takes a new free port, and the server side opens before the client
// connects.
class PacketReader : public ::testing::Test {
protected:
    void SetUp() override {
        static ARGS_t serverArgs;
        serverArgs.port = zktest::freeTcpPort();
        args = &serverArgs;
        openConnection();
        client = std::make_unique<zktest::PairClient>(serverArgs.port);
        server(PayloadBufferRxBackground, PayloadBufferTxBackground, 0);
    }

    // Calls the reader until it reads a request, as the server loop does; false after `attempts`.
    bool readNextRequest(int attempts = 64) {
        for (int i = 0; i < attempts; ++i) {
            if (readFromZEMRAK() == 1) {
                return true;
            }
        }
        return false;
    }

    void send(const std::string& hex) { ASSERT_TRUE(client->send(fromHex(hex))); }

    // Copies dataPayloadSize bytes from the receive buffer, so it is valid only until the next
    // read.
    Bytes requestData() const {
        return Bytes(RcvdPacket.ptrRxPayLoad, RcvdPacket.ptrRxPayLoad + RcvdPacket.dataPayloadSize);
    }

    std::unique_ptr<zktest::PairClient> client;
};

TEST_F(PacketReader, CompleteRequestWithoutExpectedSize) {
    // The length 4 covers uniqueId (1 byte), requestId (2) and isRawRead (1), so no data follows;
    // requestId bytes 01 FF read little-endian give 0xFF01.
    send("AA 04000000 07 01FF 00");
    ASSERT_EQ(readFromZEMRAK(), 1);
    EXPECT_EQ(RcvdPacket.uniqueId, 7);
    EXPECT_EQ(RcvdPacket.requestId, 0xFF01);
    EXPECT_EQ(RcvdPacket.isRawRead, 0);
    EXPECT_EQ(RcvdPacket.peripheralDataSizeResponse, 0u);
    EXPECT_EQ(RcvdPacket.payloadSize, 4u);
    EXPECT_EQ(RcvdPacket.dataPayloadSize, 0u);
}

// isRawRead 1 adds a four-byte expected size (04000000, that is 4), so the length 0x0A = 10 = 4 +
// 4 + 2 data bytes.
TEST_F(PacketReader, ExpectedSizeAndData) {
    send("AA 0A000000 09 0200 01 04000000 1500");
    ASSERT_EQ(readFromZEMRAK(), 1);
    EXPECT_EQ(RcvdPacket.requestId, 2);
    EXPECT_EQ(RcvdPacket.isRawRead, 1);
    EXPECT_EQ(RcvdPacket.peripheralDataSizeResponse, 4u);
    EXPECT_EQ(requestData(), fromHex("1500"));
}

// One read call returns the request even though its bytes arrive in four separate messages; the
// length 6 = 4 fixed bytes + 2 data bytes.
TEST_F(PacketReader, SplitAnywhereIsReassembled) {
    // Split inside the length field and inside the data.
    send("AA 0600");
    send("0000 05 0100");
    send("00 AB");
    send("CD");
    ASSERT_EQ(readFromZEMRAK(), 1);
    EXPECT_EQ(RcvdPacket.uniqueId, 5);
    EXPECT_EQ(RcvdPacket.requestId, 1);
    EXPECT_EQ(requestData(), fromHex("ABCD"));
}

TEST_F(PacketReader, TwoRequestsInOneMessageAreReadInTurn) {
    // The second request's length 5 leaves one data byte, EE, which must not be mixed with the
    // first request.
    send("AA 04000000 01 09FF 00 AA 05000000 02 0AFF 00 EE");
    ASSERT_EQ(readFromZEMRAK(), 1);
    EXPECT_EQ(RcvdPacket.requestId, 0xFF09);
    ASSERT_EQ(readFromZEMRAK(), 1);
    EXPECT_EQ(RcvdPacket.requestId, 0xFF0A);
    EXPECT_EQ(requestData(), fromHex("EE"));
}

TEST_F(PacketReader, StrayBytesAreDroppedOnePerAttempt) {
    // The 10-byte close notice the agent sends, then a request.
    send("636c20636c6f73656400");
    send("55 01 AA 04000000 03 01FF 00");
    int emptyReads = 0;
    while (readFromZEMRAK() == 0) {
        ++emptyReads;
        ASSERT_LT(emptyReads, 64);
    }
    // Ten notice bytes plus 55 and 01 make 12 stray bytes before the AA, and each costs one empty
    // read.
    EXPECT_EQ(emptyReads, 12);
    EXPECT_EQ(RcvdPacket.uniqueId, 3);
    EXPECT_EQ(RcvdPacket.requestId, 0xFF01);
}

// Each bad packet is followed by a good one with a new uniqueId, so reading the good one proves
// the reader resynchronised after the bad bytes instead of swallowing the next request.
TEST_F(PacketReader, ImpossibleLengthsAreRefusedAndTheNextRequestIsRead) {
    struct Case {
        const char* name;
        const char* packet;
    } cases[] = {
        {"payloadSize below the fixed fields", "AA 02000000 0901"},
        {"payloadSize zero", "AA 00000000 AA 04000000"},
        {"expected-size field missing", "AA 06000000 01 0200 01 0400"},
        {"data beyond the receive buffer", "AA FFFFFFFF 01 0200 00 000000"},
        {"just over the receive buffer", "AA FBFF7F00 01 0200 00"},
    };
    uint8_T id = 1;
    for (const auto& c : cases) {
        send(c.packet);
        // The good request has length 5: the id, requestId 0xFF0B, isRawRead 0 and one data byte,
        // 5A.
        const std::string good = "AA 05000000 " + zktest::toHex({id}) + " 0B FF 00 5A";
        send(good);
        ASSERT_TRUE(readNextRequest()) << c.name;
        EXPECT_EQ(RcvdPacket.uniqueId, id) << c.name;
        EXPECT_EQ(RcvdPacket.requestId, 0xFF0B) << c.name;
        EXPECT_EQ(requestData(), fromHex("5A")) << c.name;
        ++id;
    }
}

TEST_F(PacketReader, LargestAcceptedRequestFillsTheReceiveBuffer) {
    zktest::Request request;
    request.requestId = 0x0042;
    // The data is exactly the buffer size, and the last byte differs, so losing or misplacing the
    // final byte is caught.
    request.data.assign(PAYLOAD_BUFFER_SIZE, 0x5A);
    request.data.back() = 0xA5;
    ASSERT_TRUE(client->send(zktest::encodeRequest(request)));
    ASSERT_EQ(readFromZEMRAK(), 1);
    EXPECT_EQ(RcvdPacket.dataPayloadSize, PAYLOAD_BUFFER_SIZE);
    EXPECT_EQ(RcvdPacket.ptrRxPayLoad[PAYLOAD_BUFFER_SIZE - 1], 0xA5);
}

TEST_F(PacketReader, WriterProducesResponseLayout) {
    uint8_T data[3] = {0x18, 0x02, 0x00};
    simIOpacket packet{};
    packet.uniqueId = 0x21;
    packet.requestId = 0xFF09;
    packet.isRawRead = 0x01;
    packet.status = 0x07;
    packet.dataPayloadSize = 3;
    packet.ptrTxPayLoad = data;
    writeToZEMRAK(&packet);
    // The writer fills in payloadSize: 8 = uniqueId 1 + requestId 2 + isRawRead 1 + status 1 + 3
    // data bytes, all after the 55 start byte and the four-byte little-endian length.
    EXPECT_EQ(packet.payloadSize, 8u);
    auto answer = client->receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(zktest::toHex(*answer), "55080000002109ff0107180200");

    simIOpacket empty{};
    empty.requestId = 0xFF01;
    writeToZEMRAK(&empty);
    answer = client->receive();
    ASSERT_TRUE(answer);
    // With no data the length is 5, and the zero-initialised fields appear as zero bytes.
    EXPECT_EQ(zktest::toHex(*answer), "550500000000" "01ff0000");
}

}  // namespace

namespace {

TEST_F(PacketReader, ReceiveErrorLeavesAnEmptyStateAndReadingResumes) {
    // Half a request is pending when the socket fails under the reader.
    send("AA 04000000");
    uint8_T header = 0;
    uint32_T got = 0;
    // Takes only the start byte, leaving four bytes pending when the socket is closed.
    nonblockingRead(&header, 1, &got);
    ASSERT_EQ(got, 1u);
    nn_close(args->sock);

    uint8_T scratch[4];
    // Starting from 99 proves the failed receive actively writes 0 rather than leaving the count
    // untouched.
    uint32_T received = 99;
    // The pending bytes are still delivered, then the failed receive reports nothing.
    rtIOStreamRecv(0, scratch, 4, &received);
    EXPECT_EQ(received, 4u);
    rtIOStreamRecv(0, scratch, 4, &received);
    EXPECT_EQ(received, 0u);
    // The reader reports no request after the failure.
    EXPECT_EQ(readFromZEMRAK(), 0);

    // A fresh transport reads the next request from its first byte.
    args->port = zktest::freeTcpPort();
    openConnection();
    client = std::make_unique<zktest::PairClient>(args->port);
    send("AA 04000000 09 01FF 00");
    ASSERT_TRUE(readNextRequest());
    EXPECT_EQ(RcvdPacket.uniqueId, 9);
}

}  // namespace
