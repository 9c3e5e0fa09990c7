// zkioserver as a process over real nanomsg sockets: core requests, unserved ids, the size-mismatch
// notice, malformed input followed by good requests, and the program's exit statuses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "zktest/io_packets.h"
#include "zktest/pair_client.h"
#include "zktest/ports.h"
#include "zktest/process.h"
#include "zktest/temp_dir.h"

using namespace std::chrono_literals;
using zktest::Bytes;
using zktest::fromHex;
using zktest::Request;
using zktest::Response;

namespace {

const std::string kServer = std::string(ZK_BIN_DIR) + "/zkioserver";

class IoServer : public ::testing::Test {
protected:
    // Each test starts its own server on a free TCP port with the simulated board. It waits for
    // the bind line before the pair client connects.
    void SetUp() override {
        port = zktest::freeTcpPort();
        zktest::ChildProcess::Options options;
        options.stdoutPath = dir.file("stdout");
        options.stderrPath = dir.file("stderr");
        options.environment["ZK_BOARD"] = "sim";
        server = zktest::ChildProcess::start({kServer, std::to_string(port)}, options);
        ASSERT_TRUE(zktest::waitForFileContaining(dir.file("stdout"), "the bind ret is", 10s))
            << zktest::readFile(dir.file("stderr"));
        client = std::make_unique<zktest::PairClient>(port);
    }

    void TearDown() override {
        // Every test, including those sending malformed or oversized input, must leave the server
        // running.
        EXPECT_TRUE(server.running()) << "the server must never end on its own";
    }

    Response ask(const Request& request) {
        // A missing answer fails the test but returns an empty Response, so the caller's checks
        // fail as well instead of reading an absent value.
        auto response = zktest::roundTrip(*client, request, 10s);
        EXPECT_TRUE(response) << "no answer to request 0x" << std::hex << request.requestId;
        return response.value_or(Response{});
    }

    zktest::TempDir dir;
    int port = 0;
    zktest::ChildProcess server;
    std::unique_ptr<zktest::PairClient> client;
};

TEST_F(IoServer, ConnectIsAnsweredByteForByte) {
    // Raw bytes both ways: the answer's length 5 is the header with no data, unique id 07 and the
    // request id come back, and flags and status are 0.
    ASSERT_TRUE(client->send(fromHex("AA 04000000 07 01FF 00")));
    auto answer = client->receive(10s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(zktest::toHex(*answer), "55050000000701ff0000");
}

TEST_F(IoServer, CoreRequestsAnswerTheirData) {
    struct Case {
        uint16_t id;
        const char* expectedHex;
    } cases[] = {
        {0xFF09, "180200"},                        // core version 24.2.0
        {0xFF0A, "32342e322e30"},                  // "24.2.0"
        {0xFF0B, "526173706265727279205069"},      // "Raspberry Pi"
        {0xFF0C, ""},                              // no add-on libraries
        {0xFF0D, ""},                              // no custom data
        {0xFF18, "00008000"},                      // 8388608
    };
    // Each case gets a new unique id, so an answer echoing an earlier id would be caught.
    uint8_t uid = 10;
    for (const auto& c : cases) {
        Request request;
        request.requestId = c.id;
        request.uniqueId = uid++;
        const Response r = ask(request);
        EXPECT_EQ(r.requestId, c.id);
        EXPECT_EQ(r.uniqueId, request.uniqueId);
        EXPECT_EQ(r.isRawRead, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(zktest::toHex(r.data), c.expectedHex) << std::hex << c.id;
    }
}

TEST_F(IoServer, HeapProbesAnswerWithinTheirFields) {
    Request heap;
    heap.requestId = 0xFF15;
    const Response h = ask(heap);
    ASSERT_EQ(h.data.size(), 4u);
    EXPECT_EQ(h.status, 0);
    // Four bytes, low byte first. The top byte is widened to uint32_t first because shifting a
    // promoted int by 24 overflows when that byte is 0x80 or more.
    const uint32_t largest = h.data[0] | h.data[1] << 8 | h.data[2] << 16 | uint32_t(h.data[3]) << 24;
    EXPECT_GT(largest, 1024u * 1024u) << "a host with gigabytes must report more than a megabyte";

    Request overhead;
    overhead.requestId = 0xFF16;
    const Response o = ask(overhead);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.data.size(), 1u);
}

TEST_F(IoServer, UnservedIdsAreAnsweredWithFlagBitOne) {
    // Generated-code id, a not-served core id, an unsolicited-only id, an unknown core id, an
    // analog id, and a standard id beyond the table.
    const uint16_t ids[] = {0x00FF, 0xFF0E, 0xFF12, 0xFF77, 45, 200};
    for (uint16_t id : ids) {
        // Each id is asked with bit 0 clear and set. The answer keeps that bit and adds bit 1, so
        // 0 becomes 2 and 1 becomes 3.
        for (uint8_t flags : {uint8_t{0}, uint8_t{1}}) {
            Request request;
            request.requestId = id;
            request.isRawRead = flags;
            request.expectedSize = 4;
            const Response r = ask(request);
            EXPECT_EQ(r.requestId, id);
            EXPECT_EQ(r.isRawRead, flags | 0x02) << std::hex << id;
            EXPECT_TRUE(r.data.empty());
            EXPECT_EQ(r.status, 0);
        }
    }
}

// Unlike the unserved ids, a custom id without a handler is answered empty with bit 1 clear.
TEST_F(IoServer, CustomIdWithoutHandlerAnswersEmptyWithoutFlag) {
    Request request;
    request.requestId = 0xF150;
    request.data = fromHex("0102");
    const Response r = ask(request);
    EXPECT_EQ(r.requestId, 0xF150);
    EXPECT_EQ(r.isRawRead, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.data.empty());
}

TEST_F(IoServer, EnforcedSizeMismatchSendsNoticeFirstAndCutsLongAnswers) {
    // The core version answers 3 bytes. Expected 4: notice, then the short answer unchanged.
    Request shorter;
    shorter.requestId = 0xFF09;
    // The notice comes from the server itself, with unique id 0 and request id 0xFF12. Its data is
    // the asked id 0xFF09, the answer's size 3 and the expected size 4, two bytes each with the
    // low byte first.
    shorter.uniqueId = 0x31;
    shorter.isRawRead = 1;
    shorter.expectedSize = 4;
    // Sent and read by hand, so the two messages can be checked in their order: notice, then
    // answer.
    ASSERT_TRUE(client->send(zktest::encodeRequest(shorter)));
    auto notice = client->receive(10s);
    auto answer = client->receive(10s);
    ASSERT_TRUE(notice && answer);
    EXPECT_EQ(zktest::toHex(*notice), "550b000000" "0012ff0000" "09ff03000400");
    // The answer keeps its own unique id and flags, and its length 8 is 5 header bytes plus the 3
    // data bytes, unchanged despite the expected 4.
    EXPECT_EQ(zktest::toHex(*answer), "5508000000" "3109ff0100" "180200");

    // Expected 2: notice, then the answer cut to 2 bytes.
    Request longer = shorter;
    longer.expectedSize = 2;
    ASSERT_TRUE(client->send(zktest::encodeRequest(longer)));
    notice = client->receive(10s);
    answer = client->receive(10s);
    ASSERT_TRUE(notice && answer);
    EXPECT_EQ(zktest::toHex(*notice), "550b000000" "0012ff0000" "09ff03000200");
    // The cut answer's length drops to 7, which is 5 header bytes plus 2.
    EXPECT_EQ(zktest::toHex(*answer), "5507000000" "3109ff0100" "1802");

    // Bit 0 clear: the size travels but is not enforced.
    Request notEnforced = shorter;
    // Value 2 has bit 0 clear, so the expected size 4 is not enforced: the answer keeps all 3
    // bytes and echoes the flags as 2.
    notEnforced.isRawRead = 2;
    const Response r = ask(notEnforced);
    EXPECT_EQ(r.isRawRead, 2);
    EXPECT_EQ(zktest::toHex(r.data), "180200");

    // Matching size: no notice.
    Request matching = shorter;
    // With the expected size equal to the answer's 3 bytes, enforcement changes nothing.
    matching.expectedSize = 3;
    const Response m = ask(matching);
    EXPECT_EQ(m.requestId, 0xFF09);
    EXPECT_EQ(zktest::toHex(m.data), "180200");
}

TEST_F(IoServer, MalformedInputIsRefusedAndServingGoesOn) {
    const char* malformed[] = {
        "AA 01000000 07",                  // shorter than the fixed fields
        "AA 06000000 07 01FF 01 0400",     // expected-size field cut short
        "AA FFFFFF7F 07 0BFF 00 00",       // data far beyond the receive buffer
        "00 13 55 55",                     // stray bytes
    };
    // After each malformed message a good request with a new unique id must still be answered.
    // This shows the server drops only the bad input and goes on reading.
    uint8_t uid = 40;
    for (const char* bad : malformed) {
        ASSERT_TRUE(client->send(fromHex(bad)));
        Request good;
        good.requestId = 0xFF01;
        good.uniqueId = uid++;
        const Response r = ask(good);
        EXPECT_EQ(r.uniqueId, good.uniqueId) << bad;
        EXPECT_EQ(r.requestId, 0xFF01) << bad;
    }
    // The refusals of the malformed messages are reported on standard error.
    EXPECT_NE(zktest::readFile(dir.file("stderr")).find("request refused"), std::string::npos);
}

TEST_F(IoServer, OversizedMessageIsDroppedAndTheLinkRecovers) {
    // Larger than any request may be: the transport drops it (and the connection) without the
    // server allocating or reading it, and a reconnecting client is served.
    Bytes huge(9 * 1024 * 1024, 0xAA);
    // The send result is not checked, since the transport may drop the message together with the
    // connection.
    client->send(huge);
    client.reset();
    // A fresh client on the same port reconnects; its answer with unique id 77 shows serving went
    // on.
    client = std::make_unique<zktest::PairClient>(port);
    Request connect;
    connect.requestId = 0xFF01;
    connect.uniqueId = 77;
    const Response r = ask(connect);
    EXPECT_EQ(r.uniqueId, 77);
}

struct ExitCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* message;
};

TEST(IoServerProgram, RefusesBadCommandLines) {
    const ExitCase cases[] = {
        {"no argument", {}, 1, "Usage:  "},
        {"two arguments", {"18834", "1"}, 1, "Usage:  "},
        {"not a number", {"port"}, 1, "Invalid port: port"},
        {"out of range", {"70000"}, 1, "Invalid port: 70000"},
    };
    for (const auto& c : cases) {
        // Each case gets its own directory, so one case's standard error never mixes with
        // another's.
        zktest::TempDir dir;
        std::vector<std::string> argv{kServer};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        zktest::ChildProcess::Options options;
        options.stderrPath = dir.file("stderr");
        auto child = zktest::ChildProcess::start(argv, options);
        const auto status = child.wait(10s);
        ASSERT_TRUE(status) << c.name;
        EXPECT_EQ(*status, c.status) << c.name;
        const std::string err = zktest::readFile(dir.file("stderr"));
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        // The usage cases must also name the <SERVER PORT> argument.
        if (std::string(c.message) == "Usage:  ") {
            EXPECT_NE(err.find("<SERVER PORT>"), std::string::npos) << err;
        }
    }
}

TEST(IoServerProgram, PortAlreadyBoundEndsWithStatus254) {
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    // Zero-initialised, so the port is 0 and bind lets the system pick a free one, which
    // getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // listen keeps the port taken for the server's whole run; the socket is closed only after the
    // server has ended.
    ASSERT_EQ(listen(holder, 1), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);

    zktest::TempDir dir;
    zktest::ChildProcess::Options options;
    options.stderrPath = dir.file("stderr");
    options.stdoutPath = dir.file("stdout");
    auto child =
        zktest::ChildProcess::start({kServer, std::to_string(ntohs(address.sin_port))}, options);
    const auto status = child.wait(10s);
    close(holder);
    ASSERT_TRUE(status);
    // A failed bind ends the server with 254 and "Error binding socket", while stdout still shows
    // the address it tried.
    EXPECT_EQ(*status, 254);
    EXPECT_NE(zktest::readFile(dir.file("stderr")).find("Error binding socket"), std::string::npos);
    EXPECT_NE(zktest::readFile(dir.file("stdout")).find("binding Address:: tcp://127.0.0.1:"),
              std::string::npos);
}

}  // namespace
