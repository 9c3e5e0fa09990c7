// The agent's life through real processes: the heartbeat giving up on a silent host, the hour
// rule, SIGINT, and the publish/subscribe service going away. The wall clock of the agent is
// stepped forward instead of waited for.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "agentWorld.h"
#include "fakeIoServer.h"

using namespace agente2e;

namespace {

class AgentLifetime : public ::testing::Test, public AgentWorld {
protected:
    void SetUp() override {
        if (fakeTimeLibrary().empty()) {
            GTEST_SKIP() << "libfaketime is not installed (Debian package faketime)";
        }
        startAgent();
    }
};

TEST_F(AgentLifetime, SilentHostLosesTheIoConnectionAndTheBoardIsFreeAgain) {
    connectHost(/*answerHeartbeats=*/false);
    ASSERT_TRUE(host->openIo());
    // Discovery also lets the agent finish its last publish before its clock moves.
    EXPECT_EQ(discover(), std::vector<std::string>{discoveryAnswer("2")});
    agent->stepClock(46);  // 45 s of silence since the last publish
    ASSERT_TRUE(agent->waitForOutput("failed to receive heartbeat", 15s)) << agent->output();
    EXPECT_GE(host->heartbeatPings(), 1);
    EXPECT_TRUE(waitForAvailability("1", 10s));
    EXPECT_TRUE(agent->process().running());
}

TEST_F(AgentLifetime, AfterAnHourTheAgentEndsOnceNoHostHoldsTheIoConnection) {
    connectHost(/*answerHeartbeats=*/true);
    ASSERT_TRUE(host->openIo());
    // Discovery also lets the agent finish its last publish before its clock moves.
    EXPECT_EQ(discover(), std::vector<std::string>{discoveryAnswer("2")});
    agent->stepClock(3601);
    // The hour has passed and the silence is long enough for a ping, which the host answers.
    ASSERT_TRUE(agent->waitForOutput("heartbeatCallback called", 15s)) << agent->output();
    EXPECT_EQ(discover(), std::vector<std::string>{discoveryAnswer("2")});
    EXPECT_TRUE(agent->process().running()) << "a host still holds the IO connection";
    host->closeIo();
    EXPECT_EQ(agent->exitStatus(10s), 18);
    EXPECT_EQ(agent->output().find("failed to receive heartbeat"), std::string::npos);
}

TEST_F(AgentLifetime, AfterAnHourWithoutAHostTheAgentEndsWithStatus18) {
    agent->stepClock(3601);
    EXPECT_EQ(agent->exitStatus(10s), 18) << agent->output();
}

TEST_F(AgentLifetime, ServiceGoneForGoodEndsTheAgentWithStatus17) {
    hub->process().signal(SIGKILL);
    EXPECT_EQ(agent->exitStatus(60s), 17) << agent->output();
}

// SIGINT with a host's IO connection open: the agent says goodbye to the IO server and ends 0.
class AgentInterrupt : public ::testing::Test, public AgentWorld {
protected:
    AgentInterrupt() : AgentWorld(/*withIoServer=*/false) {}
    agenttest::FakeIoServer server;
};

TEST_F(AgentInterrupt, SigintClosesTheIoConnectionAndEndsWithStatus0) {
    startAgent();
    connectHost();
    ASSERT_TRUE(host->openIo());
    agent->process().signal(SIGINT);
    EXPECT_EQ(server.receive(15s), agenttest::goodbyeBytes());
    EXPECT_EQ(agent->exitStatus(20s), 0);
    EXPECT_TRUE(agent->waitForOutput("!!! CAUGHT SIGNAL 2 !!!", 1s)) << agent->output();
    EXPECT_TRUE(agent->waitForOutput(" heartbeat thread exiting", 1s));
}

}  // namespace
