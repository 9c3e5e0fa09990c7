// zemrak-rpi-setup against zkhub: the login saves an owner-only token file that the agent then
// starts with; a refused login leaves the file alone; the other options write their files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "agentWorld.h"

using namespace agente2e;

namespace {

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Runs the setup command on the world's board with `input` on standard input.
int setup(AgentWorld& world, const std::vector<std::string>& arguments, const std::string& input,
          std::string* output = nullptr) {
    const std::string inputFile = world.dir.write("setup.in", input);
    zktest::ChildProcess::Options options;
    options.stdinPath = inputFile;
    options.stdoutPath = world.dir.file("setup.out");
    options.stderrPath = world.dir.file("setup.err");
    options.environment["ZK_SYSROOT"] = world.board->root();
    options.environment["SSL_CERT_FILE"] = world.hub->address().caFile;
    std::vector<std::string> argv = {binary("zemrak-rpi-setup")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto process = zktest::ChildProcess::start(argv, options);
    const int status = process.wait(60s).value_or(-1);
    if (output) {
        *output = zktest::readFile(world.dir.file("setup.out")) +
                  zktest::readFile(world.dir.file("setup.err"));
    }
    return status;
}

// A umask that takes nothing away: a file made the ordinary way would be readable by everyone.
class OpenUmask {
public:
    OpenUmask() : _saved(umask(0)) {}
    ~OpenUmask() { umask(_saved); }

private:
    mode_t _saved;
};

class SetupLogin : public ::testing::Test, public AgentWorld {
protected:
    SetupLogin() : AgentWorld(/*withIoServer=*/false) {}
    std::string tokenFile() const { return board->path("/etc/opt/zk/pubsubcode"); }
};

TEST_F(SetupLogin, SavedTokenIsOwnerOnlyAndTheAgentStartsWithIt) {
    OpenUmask open;
    std::filesystem::remove(tokenFile());
    std::string output;
    ASSERT_EQ(setup(*this, {"--login"}, kUser + "\n" + kPassword + "\n", &output), 0) << output;
    EXPECT_EQ(modeOf(tokenFile()), 0600u);

    // A file left world-readable by something else is replaced by an owner-only one.
    ::chmod(tokenFile().c_str(), 0666);
    ASSERT_EQ(setup(*this, {}, kUser + "\r\n" + kPassword + "\r\n", &output), 0) << output;
    EXPECT_EQ(modeOf(tokenFile()), 0600u);
    const auto leftovers =
        std::distance(std::filesystem::directory_iterator(board->path("/etc/opt/zk")),
                      std::filesystem::directory_iterator());
    EXPECT_EQ(leftovers, 3) << "raspi.config, raspi.server and pubsubcode, no temporary file";

    // The token the hub issued (thirty days) is saved and read back whole: the board is free.
    startAgent();
    connectHost();
    EXPECT_EQ(discover(), std::vector<std::string>{discoveryAnswer("1")});
}

TEST_F(SetupLogin, RefusedLoginLeavesTheSavedTokenAlone) {
    const std::string before = zktest::readFile(tokenFile());
    std::string output;
    EXPECT_EQ(setup(*this, {"--login"}, kUser + "\nwrong\n", &output), 77);
    EXPECT_NE(output.find("Invalid Email Address/User ID or Password."), std::string::npos)
        << output;
    EXPECT_EQ(zktest::readFile(tokenFile()), before);
    EXPECT_EQ(setup(*this, {"--login"}, "", &output), 64) << "no user id at all";
    EXPECT_EQ(zktest::readFile(tokenFile()), before);
}

TEST_F(SetupLogin, OptionsWriteTheSettingsTheAgentReads) {
    std::string output;
    ASSERT_EQ(setup(*this,
                    {"--name", "bench-pi", "--debug", "disable", "--server",
                     "wss://a/websocket/agent", "https://b/messages/json"},
                    "", &output),
              0)
        << output;
    const std::string settings = zktest::readFile(board->path("/etc/opt/zk/raspi.config"));
    EXPECT_NE(settings.find("name=bench-pi\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("debug=disable\n"), std::string::npos) << settings;
    EXPECT_EQ(zktest::readFile(board->path("/etc/opt/zk/raspi.server")),
              "wss://a/websocket/agent\nhttps://b/messages/json\n");

    board->writeSettings("");
    std::filesystem::create_directories(board->path("/boot"));
    std::ofstream(board->path("/etc/os-release"))
        << "VERSION_ID=\"11\"\nVERSION=\"11 (bullseye)\"\n";
    std::ofstream(board->path("/boot/config.txt")) << "dtparam=spi=off\n";
    EXPECT_EQ(setup(*this, {"--peripherals", "s=on"}, "", &output), 0) << output;
    EXPECT_EQ(zktest::readFile(board->path("/boot/config.txt")), "\ndtparam=spi=on");

    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--name"}, {"--debug", "yes"}, {"--peripherals", "s=maybe"}, {"--bogus"}}) {
        EXPECT_EQ(setup(*this, bad, "", &output), 64) << bad.front();
    }
    EXPECT_EQ(setup(*this, {"--peripherals", "x=on"}, "", &output), 11) << output;
    EXPECT_EQ(setup(*this, {"--help"}, "", &output), 0);
    EXPECT_NE(output.find("--peripherals"), std::string::npos);
}

}  // namespace
