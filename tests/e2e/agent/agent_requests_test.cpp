// The remote host drives the board through zkhub, zkpubsubclient and zkioserver on the sim board:
// discovery and its availability codes, the request table with its malformed messages, an IO
// packet relayed byte for byte, the one-shot receive time-out, and shell commands.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "agentWorld.h"
#include "zk/host/BoardMessages.h"

using namespace agente2e;
using zk::io::fromHex;
using zk::io::toHex;

namespace {

class AgentRequests : public ::testing::Test, public AgentWorld {
protected:
    void SetUp() override {
        startAgent();
        connectHost();
    }
    void TearDown() override { EXPECT_TRUE(agent->process().running()) << agent->output(); }

    std::string ioRequestMessage(const zk::io::Bytes& packet) {
        return "08" + zk::host::encodeBase64(packet);
    }
};

const zk::io::Bytes kConnectPacket = fromHex("AA 04000000 07 01FF 00");
const char kConnectAnswerHex[] = "55050000000701ff0000";

TEST_F(AgentRequests, DiscoveryAnswersWithTheBoardsAvailability) {
    EXPECT_EQ(discover("24.2.0"), std::vector<std::string>{discoveryAnswer("1")});
    EXPECT_EQ(discover("24.3.0"), std::vector<std::string>{discoveryAnswer("3")})
        << "a host newer than the board";
    EXPECT_TRUE(discover("hello").empty()) << "not a version: no answer";
    ASSERT_TRUE(host->openIo());
    EXPECT_EQ(discover("24.2.0"), std::vector<std::string>{discoveryAnswer("2")}) << "in use";
    host->closeIo();
    EXPECT_TRUE(waitForAvailability("1", 10s)) << "free again once closed";
}

TEST_F(AgentRequests, SettingsAnswersAndMalformedRequestsGetNothing) {
    EXPECT_EQ(host->availability(), kBoardName + "&1&24.2.0");
    EXPECT_FALSE(host->deployEnabled());
    EXPECT_EQ(host->missingLibraries(), "libcamera");
    EXPECT_EQ(host->displayUserName(), "Ann Example");

    for (const char* malformed : {"0", "ab", "99", "08!!!!", "08YWJ", "10AAA=", "10", "15", "16",
                                  "09a\nb\nc\nd", "11a\nb\nc\nd"}) {
        host->sendRequest(malformed);
    }
    host->sendRequest("13");
    EXPECT_EQ(host->nextAnswer(10s), std::optional<std::string>("slibcamera"));
    EXPECT_EQ(host->nextAnswer(1500ms), std::nullopt) << "a malformed request was answered";
    EXPECT_TRUE(agent->waitForOutput("Invalid opcode string: ab", 1s));
    EXPECT_TRUE(agent->waitForOutput("unknown operation code: 99", 1s));
    EXPECT_TRUE(agent->waitForOutput("invalid payload set timeout - only 2 byte", 1s));
}

TEST_F(AgentRequests, IoPacketIsRelayedByteForByteBothWays) {
    ASSERT_TRUE(host->openIo());
    EXPECT_EQ(toHex(host->ioPacket(kConnectPacket)), kConnectAnswerHex);
    // The agent logged the request bytes in decimal as it forwarded them.
    EXPECT_TRUE(agent->waitForOutput("cmd = 170 4 0 0 0 7 1 255 0 \n", 1s));
}

TEST_F(AgentRequests, ReceiveTimeOutGovernsOnlyTheNextIoRead) {
    ASSERT_TRUE(host->openIo());
    EXPECT_EQ(toHex(host->ioPacket(kConnectPacket)), kConnectAnswerHex);
    host->setIoTimeout(500);
    // A stray byte the IO server drops: the agent's read gives up after 500 ms, answering nothing.
    host->sendRequest(ioRequestMessage({0x00}));
    ASSERT_TRUE(agent->waitForOutput("nn_recv timed out", 10s));

    // Back to 10 s: an answer that takes 1.5 s still comes through.
    ioServer.signal(SIGSTOP);
    host->sendRequest(ioRequestMessage(kConnectPacket));
    std::this_thread::sleep_for(1500ms);
    ioServer.signal(SIGCONT);
    const auto answer = host->nextAnswer(15s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "b" + zk::host::encodeBase64(fromHex(kConnectAnswerHex)));
}

TEST_F(AgentRequests, AllowedShellCommandsRunAndOthersAreRefused) {
    const auto allowed = host->shell("uname -r");
    EXPECT_FALSE(allowed.refused);
    EXPECT_EQ(allowed.exitCode, std::optional<int>(0));
    EXPECT_FALSE(allowed.output.empty());

    const auto failing = host->shell("ls /no/such/dir");
    EXPECT_FALSE(failing.refused);
    EXPECT_EQ(failing.exitCode, std::optional<int>(2));

    for (const char* line : {"ls /tmp | sh", "echo hello", "cat /etc/passwd > /tmp/copy",
                             "ls $(id)", "mkdir /tmp/x", "ls\nid"}) {
        EXPECT_TRUE(host->shell(line).refused) << line;
    }
}

}  // namespace
