// zkhost along the whole road: zkhub, the agent and zkioserver on the simulated board, as real
// processes; a session's script, the failures only a real board gives, and a link kept in step
// after the board relayed a notice in place of an answer.
#include <gtest/gtest.h>

#include "zktest/board_road.h"

namespace {

using zktest::HostRun;

// Each test gets a fresh road from SetUp, so the hub, agent and IO server start anew and no state
// carries over from one test to the next.
class HostOnTheBoardRoad : public ::testing::Test {
protected:
    void SetUp() override { _road = zktest::BoardRoad::start(ZK_BIN_DIR); }

    // Prepends the hub file, the user and a 1500 ms discovery wait to `arguments`. The password
    // goes through ZK_PASSWORD in the road's environment, so it is not on the command line.
    HostRun host(std::vector<std::string> arguments, const std::string& script = "") {
        std::vector<std::string> all = {"--hub", _road->hubFile(),  "--user",
                                        "ada",   "--discover-wait", "1500"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        auto environment = _road->environment();
        environment["ZK_PASSWORD"] = "secret";
        return zktest::runHost(ZK_BIN_DIR, all, script, environment);
    }

    std::unique_ptr<zktest::BoardRoad> _road;
};

// Each of `expected` begins a line of `text`, in this order.
void expectLinesInOrder(const std::string& text, const std::vector<std::string>& expected) {
    // The leading newline lets the first line of `text` match like any other, because every search
    // looks for a newline followed by the expected start.
    const std::string all = "\n" + text;
    std::size_t at = 0;
    for (const auto& line : expected) {
        // Each search starts past the previous match. A line expected twice, such as "pin 21 reads
        // 0 (low)", therefore needs two separate occurrences in that order.
        const auto found = all.find("\n" + line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n"
                                            << text;
        // Moves past the newline and the matched start. For text "a\nb" and expected {"a","b"},
        // `all` is "\na\nb", "a" is found at 0, `at` becomes 2, and "\nb" is then found at 2.
        at = found + 1 + line.size();
    }
}

TEST_F(HostOnTheBoardRoad, AScriptDrivesTheBoard) {
    // The expected readings of pin 21 follow each level written to pin 20 just before. The serial
    // read expects back the two bytes just written.
    const HostRun run = host({"--echo"}, R"(discover
connect
pin mode 20 out
pin mode 21 in
pin write 20 1
pin read 21
pin write 20 0
pin read 21
i2c scan 1
i2c open 1
i2c writereg 1 0x68 0x10 2a2b
i2c readreg 1 0x68 0x10 2
i2c close 1
spi open 0
spi transfer 0 01 02 03
spi close 0
serial open /dev/ttyS0 index=2
serial write 2 6869
serial read 2 2
serial status 2
serial close 2
request AA 04 00 00 00 07 01 FF 00
shell ls /
timeout 2000
pin read 21
info
disconnect
)");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // Entries are line starts, so the board line is pinned only up to its trailing spaces. The i2c
    // read expects the register bytes written one step earlier.
    expectLinesInOrder(run.out, {
                                    "board 00000000abcd1234  name lab-pi  version 24.2.0  ",
                                    "using board 00000000abcd1234 (lab-pi)",
                                    "IO connection open",
                                    "pin 20 is an output",
                                    "pin 21 is an input",
                                    "pin 20 driven high",
                                    "pin 21 reads 1 (high)",
                                    "pin 20 driven low",
                                    "pin 21 reads 0 (low)",
                                    "i2c bus 1: devices at 0x1D 0x68",
                                    "i2c bus 1 open at 100000 Hz",
                                    "i2c bus 1 device 0x68 register 0x10: wrote 2A 2B",
                                    "i2c bus 1 device 0x68 register 0x10: read 2A 2B \"*+\"",
                                    "i2c bus 1 closed",
                                    "spi bus 0 open on chip select pin 8 at 500000 Hz",
                                    "spi bus 0: sent 01 02 03, received 01 02 03",
                                    "spi bus 0 closed",
                                    "serial 2 is /dev/ttyS0",
                                    "serial 2: sent 68 69",
                                    "serial 2: received 68 69 \"hi\"",
                                    "serial 2 line: data not available",
                                    "serial 2 closed",
                                    "answer: CONNECT uid=7 flags=0x00 status=0 data[0]",
                                    "exit code 0",
                                    "the next IO answer may take up to 2000 ms",
                                    "pin 21 reads 0 (low)",
                                    "board 00000000abcd1234  name lab-pi  version 24.2.0  ",
                                    "deploy: disabled",
                                    "missing libraries: (none)",
                                    "display user name: (none)",
                                    "IO connection closed",
                                });
    // The `ls /` listing is only required to hold a line "bin" somewhere, since its other lines
    // are not fixed here.
    EXPECT_NE(run.out.find("\nbin\n"), std::string::npos) << "the listing of / is missing";
}

TEST_F(HostOnTheBoardRoad, FailuresOfARealBoardGiveTheirExitStatuses) {
    HostRun run = host({"shell", "echo", "hello"});
    // Status 6 covers both a shell command the board refuses outright and, next, one that runs but
    // exits with 2.
    EXPECT_EQ(run.status, 6);
    EXPECT_NE(run.err.find("refused 'echo hello'"), std::string::npos) << run.err;

    run = host({"shell", "ls /nonexistent-dir"});
    EXPECT_EQ(run.status, 6);
    EXPECT_NE(run.out.find("exit code 2"), std::string::npos) << run.out;

    // The IO connection is closed: the board cannot forward the request and says nothing.
    run = host({"--timeout", "2000", "pin", "read", "21"});
    // Status 5 is a request left unanswered within the timeout; request 08 is the one that carries
    // IO packets.
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find("did not answer request 08 within 2000 ms"), std::string::npos)
        << run.err;

    // No board listens under this serial number.
    run = host({"--timeout", "1500", "--board", "00000000dead0000", "info"});
    EXPECT_EQ(run.status, 5);
    // With --board given, the unknown serial is only found out when its first request, 04, goes
    // unanswered, again giving status 5.
    EXPECT_NE(run.err.find("board 00000000dead0000 did not answer request 04"), std::string::npos);
}

TEST_F(HostOnTheBoardRoad, TheLinkStaysInStepAfterANoticeTookAnAnswersPlace) {
    // A read of pin 21 that asks for 4 bytes of answer: the IO server sends a size-mismatch
    // notice first, the board relays that, and the real answer waits on the board's link.
    const HostRun run = host({"--echo"}, R"(connect
pin mode 21 in
request AA 0C 00 00 00 07 02 00 01 04 00 00 00 15 00 00 00
i2c scan 1
pin read 21
disconnect
)");
    // The notice is printed as the raw request's answer, its data naming the request id and sizes
    // as the IO server's own notice does. The later lines show the i2c scan and pin read still get
    // their own answers, not the pin answer left waiting on the board's link.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expectLinesInOrder(
        run.out,
        {
            "answer: PERIPHERALRESPONSESIZEMISMATCH uid=0 flags=0x00 status=0 data[6]=020001000400",
            "i2c bus 1: devices at 0x1D 0x68",
            "pin 21 reads 0 (low)",
            "IO connection closed",
        });
}

TEST_F(HostOnTheBoardRoad, AnIoRequestIsRelayedByteForByte) {
    // A library HostSession rather than the zkhost program, logged in as the road's user with the
    // board already chosen.
    auto session = _road->hostSession();
    ASSERT_TRUE(session->openIo());
    // The answer's length field counts the five header bytes plus data. An empty answer gives 05,
    // and the six-character version below gives 0b (11).
    EXPECT_EQ(zk::io::toHex(session->ioPacket(zk::io::fromHex("AA04000000070 1FF00"))),
              "55050000000701ff0000");
    // GETBOARDIOSERVERVERSION: six characters of data.
    EXPECT_EQ(zk::io::toHex(session->ioPacket(zk::io::fromHex("AA04000000090AFF00"))),
              "550b00000009"
              "0aff0000"
              "32342e322e30");
    session->closeIo();
}

}  // namespace
