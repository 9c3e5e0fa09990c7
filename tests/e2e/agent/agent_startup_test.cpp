// The agent's start-up failures and their exit statuses, each with the message that tells the
// user what to run: no board name (3), no credential file (6), a credential file of another board
// (8), no publish/subscribe connection (14), and anything else (1, explained on standard error).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "agentWorld.h"
#include "zktest/ports.h"

using namespace agente2e;

namespace {

// A token that expires in thirty days and that no hub issued: local checks accept it, and the last
// test shows that a real hub refuses it.
const vex::pubsub::VexToken kMonthLongToken("ann", "not-issued-by-any-hub",
                                            std::chrono::system_clock::now() +
                                                std::chrono::hours(24 * 30));

class AgentStartup : public ::testing::Test {
protected:
    // Each test starts from a board with the expected serial and a name, and with service URLs
    // aimed at a port from freeTcpPort where nothing listens, so the connection fails unless a
    // test points the URLs elsewhere.
    AgentStartup() : board(dir.file("root")) {
        board.writeCpuinfo(kSerial);
        board.writeSettings("name=" + kBoardName + "\n");
        const std::string nobody = "127.0.0.1:" + std::to_string(zktest::freeTcpPort());
        board.writeServer("wss://" + nobody + "/websocket/agent",
                          "https://" + nobody + "/messages/json");
    }

    // Runs the agent to its end with no CA file and returns its exit status, stdout and stderr.
    int run(std::string& output, std::string& errors) {
        Agent agent(board, dir.path(), "");
        const int status = agent.exitStatus(60s);
        output = agent.output();
        errors = agent.errors();
        return status;
    }

    zktest::TempDir dir;
    Board board;
};

TEST_F(AgentStartup, FailuresEndWithTheirStatusAndTellTheUserWhatToRun) {
    struct Case {
        const char* what;
        std::function<void(Board&)> prepare;
        int status;
        const char* message;
    } cases[] = {
        {"no credential file", [](Board&) {}, 6, "Run 'sudo zemrak-rpi-setup' to authenticate\n"},
        {"another board's credential file",
         [](Board& b) { b.saveToken(kMonthLongToken, "00000000ffff0000"); }, 8,
         "Run 'sudo zemrak-rpi-setup --login' to reauthenticate\n"},
        {"no board name",
         [](Board& b) {
             // This replaces the settings with ones that lack a name, so the agent stops at the
             // name check with status 3 even though its token is valid.
             b.saveToken(kMonthLongToken);
             b.writeSettings("displayusername=joe\n");
         },
         3, "Run 'sudo zemrak-rpi-setup --name' to reconfigure your settings.\n"},
        {"no service listening", [](Board& b) { b.saveToken(kMonthLongToken); }, 14,
         "Fail to connect. Run 'sudo zemrak-rpi-setup' to set it up.\n"},
    };
    // All cases share one board, so each case first removes the token file and restores the name;
    // otherwise a token saved by an earlier case would stay for the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(board.path("/etc/opt/zk/pubsubcode"));
        board.writeSettings("name=" + kBoardName + "\n");
        c.prepare(board);
        std::string output;
        std::string errors;
        EXPECT_EQ(run(output, errors), c.status);
        EXPECT_EQ(output, c.message);
        // Every expected failure is reported on stdout only.
        EXPECT_EQ(errors, "");
    }
}

TEST_F(AgentStartup, OtherStartUpFailuresAreExplainedOnStandardError) {
    board.saveToken(kMonthLongToken);
    // The unclosed bracket makes the service URL malformed, a failure with no status of its own:
    // the agent ends with 1 and explains it on stderr.
    board.writeServer("wss://[::1/websocket/agent", "https://127.0.0.1:1/messages/json");
    std::string output;
    std::string errors;
    EXPECT_EQ(run(output, errors), 1);
    EXPECT_EQ(output, "");
    EXPECT_NE(errors.find("zkpubsubclient: cannot start: At least one parameter was malformed."),
              std::string::npos)
        << errors;
    // A sanitizer report on stderr would mean the agent misbehaved on the bad URL, not merely
    // rejected it.
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

// Here a real hub listens and its CA file is passed, so the connection is made but the hub refuses
// the token; that ends with the same 14 and message as having no service at all.
TEST_F(AgentStartup, TokenTheServiceRefusesEndsWithStatus14) {
    Hub hub(dir.file("hub"));
    board.writeServer(hub.address().wsUrl, hub.address().loginUrl);
    board.saveToken(kMonthLongToken);
    Agent agent(board, dir.path(), hub.address().caFile);
    EXPECT_EQ(agent.exitStatus(60s), 14);
    EXPECT_EQ(agent.output(), "Fail to connect. Run 'sudo zemrak-rpi-setup' to set it up.\n");
    EXPECT_EQ(agent.errors(), "");
}

}  // namespace
