// onRequest with a recording client: every code of the request table, the malformed messages
// that get no answer, and IO packets relayed byte for byte through an IO server stand-in.
#include "agent/onRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "agent/base64Text.h"
#include "fakeIoServer.h"
#include "recordingClient.h"
#include "zktest/temp_dir.h"

using namespace std::chrono_literals;
using agenttest::Bytes;

namespace {

const char kResponseTopic[] = "/ann/pi/00000000abcd1234/response";

class RequestHandling : public ::testing::Test {
protected:
    // Handles one message and returns the answers it published on the response topic.
    std::vector<std::string> ask(std::string message) {
        std::string topic = client.fullTopic("request");
        onRequest(topic, message, name, user, serial, deployEnabled, missingLibs, displayUserName,
                  client, io, sessionExpiry, buffer);
        std::vector<std::string> answers;
        for (auto& published : client.take()) {
            EXPECT_EQ(published.first, kResponseTopic);
            answers.push_back(published.second);
        }
        return answers;
    }

    std::string only(std::string message) {
        auto answers = ask(message);
        EXPECT_EQ(answers.size(), 1u) << "request '" << message << "'";
        return answers.empty() ? "<none>" : answers.front();
    }

    static std::string packetRequest(const Bytes& packet) {
        return "08" + encodeBase64(packet.data(), packet.data() + packet.size());
    }

    std::string name = "lab-pi";
    std::string user = "ann";
    std::string serial = "00000000abcd1234";
    bool deployEnabled = false;
    std::string missingLibs = "libcamera";
    std::string displayUserName = "Ann Example";
    agenttest::RecordingClient client{user, serial};
    ioConnection io;
    std::chrono::system_clock::time_point sessionExpiry =
        std::chrono::system_clock::now() + std::chrono::hours(24 * 30);
    std::unique_ptr<unsigned char[]> buffer{new unsigned char[kReceiveBufferSize]};
};

TEST_F(RequestHandling, MalformedAndUnservedRequestsAreNotAnswered) {
    const char* messages[] = {
        "",                                      // too short
        "0",                                     // too short
        "ab",                                    // not a number
        "99",                                    // outside the table
        "-1",                                    // outside the table
        "03",                                    // outside the table
        "17",                                    // outside the table
        "08",                                    // no packet at all
        "08!!!!",                                // not Base64
        "08YWJ",                                 // Base64 of a wrong length
        "10",                                    // no time-out
        "10AAA=",                                // two bytes, not four
        "10AAAAAAA=",                            // five bytes
        "10/////w==",                            // 4294967295 ms: past what a time-out can be
        "09token\nhttps://drive\n/tmp/x\n/dir",  // file transfer is not served here
        "11token\nhttps://drive\n/dir/x\n/tmp",
        "15",  // nor the external-mode bridge
        "16",
    };
    for (const char* message : messages) {
        EXPECT_TRUE(ask(message).empty()) << "request '" << message << "'";
    }
    EXPECT_FALSE(io.isConnected());
}

TEST_F(RequestHandling, CodeIsReadLikeADecimalNumber) {
    // The two characters go through the number parser: a leading blank or sign, or a trailing
    // non-digit, still give code 4.
    for (const char* message : {"+424.2.0", " 424.2.0", "4x24.2.0"}) {
        EXPECT_EQ(only(message), "slab-pi&1&24.2.0") << message;
    }
}

TEST_F(RequestHandling, AvailabilityAnswersNameCodeAndBoardVersion) {
    EXPECT_EQ(only("0424.2.0"), "slab-pi&1&24.2.0");
    EXPECT_EQ(only("0424.1.9"), "slab-pi&1&24.2.0");
    EXPECT_EQ(only("0424.3.0"), "slab-pi&3&24.2.0") << "a newer host";
    EXPECT_EQ(only("04x"), "slab-pi&&24.2.0") << "answered even when the version is not one";
    EXPECT_EQ(only("04"), "slab-pi&&24.2.0");
    sessionExpiry = std::chrono::system_clock::now() + std::chrono::hours(336);
    EXPECT_EQ(only("0424.2.0"), "slab-pi&4&24.2.0") << "token expires within 337 hours";
    sessionExpiry = std::chrono::system_clock::now() - std::chrono::hours(1);
    EXPECT_EQ(only("0424.2.0"), "slab-pi&4&24.2.0") << "token expired";
}

TEST_F(RequestHandling, SettingsAnswers) {
    EXPECT_EQ(only("12"), "bAA==");
    deployEnabled = true;
    EXPECT_EQ(only("12ignored"), "bAQ==");
    EXPECT_EQ(only("13"), "slibcamera");
    EXPECT_EQ(only("14"), "sAnn Example");
    missingLibs.clear();
    EXPECT_EQ(only("13"), "s");
}

TEST_F(RequestHandling, ShellCommandsRunOnlyWhenTheAllowListTakesThem) {
    zktest::TempDir dir;
    dir.write("listed.txt", "x");
    const std::string listing = only("07ls " + dir.path());
    EXPECT_EQ(listing, "slisted.txt\nZKSSHEXITCODE0");
    EXPECT_EQ(only("07ls " + dir.path() + "/missing"), "sls: cannot access '" + dir.path() +
                                                           "/missing': No such file or "
                                                           "directory\nZKSSHEXITCODE2");

    const char* refused[] = {"ls /tmp | sh", "echo hello", "ls > out.txt", "ls $(id)",
                             "mkdir /tmp/x"};
    for (const char* line : refused) {
        EXPECT_EQ(only(std::string("07") + line), "sunsupported command") << line;
    }

    // The deploy switch adds the extended commands.
    deployEnabled = true;
    const std::string made = dir.file("made");
    EXPECT_EQ(only("07mkdir " + made), "sZKSSHEXITCODE0");
    EXPECT_TRUE(std::filesystem::is_directory(made));
}

TEST_F(RequestHandling, OpenAnswersZeroEvenWithoutAServer) {
    // nanomsg connects in the background: the endpoint is added whether or not anyone listens.
    EXPECT_EQ(only("05"), "bAA==");
    EXPECT_TRUE(io.isConnected());
}

TEST_F(RequestHandling, NothingTravelsOnAClosedConnection) {
    EXPECT_TRUE(ask("06").empty()) << "closing a closed connection";
    EXPECT_TRUE(ask(packetRequest({0xAA, 0, 0, 0, 0, 0x07, 0x01, 0xFF, 0})).empty());
    EXPECT_FALSE(io.isConnected());
}

// Requests that reach the IO server stand-in on port 18834.
class IoRelay : public RequestHandling {
protected:
    void SetUp() override {
        ASSERT_EQ(only("05"), "bAA==");
        // The first exchange also waits out nanomsg's background connect.
    }

    agenttest::FakeIoServer server;
};

TEST_F(IoRelay, PacketsTravelByteForByteBothWays) {
    const Bytes request = {0xAA, 0x04, 0x00, 0x00, 0x00, 0x07, 0x01, 0xFF, 0x00};
    const Bytes answer = {0x55, 0x05, 0x00, 0x00, 0x00, 0x07, 0x01, 0xFF, 0x00, 0x00};
    std::thread ioServer([&] {
        auto received = server.receive(10s);
        EXPECT_EQ(received, request);
        server.send(answer);
    });
    EXPECT_EQ(only(packetRequest(request)), "b" + encodeBase64(answer.data(), answer.data() + 10));
    ioServer.join();
}

TEST_F(IoRelay, CloseSaysGoodbyeAndIsNotAnswered) {
    EXPECT_TRUE(ask("06").empty());
    EXPECT_FALSE(io.isConnected());
    EXPECT_EQ(server.receive(5s), agenttest::goodbyeBytes());
    EXPECT_EQ(only("05"), "bAA==") << "and the host may open it again";
}

TEST_F(IoRelay, AnswersOfEightBytesOrFewerAreDropped) {
    for (size_t length : {8u, 1u}) {
        std::thread ioServer([&] {
            server.receive(10s);
            server.send(Bytes(length, 0x55));
        });
        EXPECT_TRUE(ask(packetRequest({0xAA, 1, 2, 3})).empty()) << length << " bytes";
        ioServer.join();
    }
}

TEST_F(IoRelay, ASixMebibyteAnswerIsRelayedWhole) {
    Bytes answer(ioConnection::kRecvMaxSize);
    for (size_t i = 0; i < answer.size(); ++i) {
        answer[i] = static_cast<uint8_t>(i % 251);
    }
    std::thread ioServer([&] {
        server.receive(10s);
        server.send(answer, 10s);
    });
    const std::string relayed = only(packetRequest({0xAA, 9}));
    ioServer.join();
    ASSERT_EQ(relayed.substr(0, 1), "b");
    const Bytes decoded = decodeBase64Payload(relayed.substr(1));
    EXPECT_TRUE(decoded == answer);
}

TEST_F(IoRelay, TimeOutRequestGovernsOnlyTheNextIoRead) {
    // yAAAAA== is 200 (ms) little-endian.
    EXPECT_EQ(only("10yAAAAA=="), "bAA==");
    std::thread silentServer([&] { server.receive(10s); });
    EXPECT_TRUE(ask(packetRequest({0xAA, 1})).empty()) << "nothing answers within 200 ms";
    silentServer.join();

    // Back to 10 s: an answer 1.5 s late is relayed.
    const Bytes late(10, 0x55);
    std::thread slowServer([&] {
        server.receive(10s);
        std::this_thread::sleep_for(1500ms);
        server.send(late);
    });
    EXPECT_EQ(only(packetRequest({0xAA, 2})), "b" + encodeBase64(late.data(), late.data() + 10));
    slowServer.join();
}

}  // namespace
