// The host against scripted boards through a real zkhub: heartbeat answers, the request codes'
// texts on the wire, and every garbled or missing answer turned into a clear failure and its
// exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fake_board.h"
#include "zk/host/BoardMessages.h"
#include "zktest/board_road.h"

namespace {

using namespace std::chrono_literals;
using zk::host::HostSession;
using zktest::FakeBoard;
using zktest::HostRun;

// Serial number of the scripted board; session() and most tests address it directly with useBoard
// or --board.
const std::string kSerial = "00000000feed0001";

class HostAgainstFakeBoard : public ::testing::Test {
protected:
    // The hub knows user ada with password secret before the fake board logs in with the same
    // pair. The password file lets host() pass the password with --password-file.
    void SetUp() override {
        _hub = zktest::HubProcess::start(ZK_BIN_DIR, _dir.file("hub"), {"--user", "ada:secret"});
        _hubAddress = zk::host::HubAddress::fromHubFile(_dir.file("hub/hub.json"));
        _board = std::make_unique<FakeBoard>(_hubAddress, "ada", "secret", kSerial);
        _passwordFile = _dir.write("password", "secret\n");
    }

    // Logs in afresh and picks kSerial directly, so no discovery round is needed.
    std::unique_ptr<HostSession> session() {
        auto token = HostSession::login(_hubAddress, "ada", "secret");
        auto s = std::make_unique<HostSession>(_hubAddress, token);
        s->useBoard(kSerial);
        return s;
    }

    // No environment is added here; the password comes from the file written in SetUp.
    HostRun host(std::vector<std::string> arguments, const std::string& script = "") {
        std::vector<std::string> all = {
            "--hub",       _dir.file("hub/hub.json"), "--user", "ada", "--password-file",
            _passwordFile, "--discover-wait",         "1500"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return zktest::runHost(ZK_BIN_DIR, all, script, {});
    }

    zktest::TempDir _dir;
    zktest::HubProcess _hub;
    zk::host::HubAddress _hubAddress;
    std::unique_ptr<FakeBoard> _board;
    std::string _passwordFile;
};

// Answers an IO request with a response packet that echoes its unique id and request id.
std::string ioAnswer(const std::string& request, uint8_t status, const zk::io::Bytes& data) {
    // Skips the two-character request code and decodes the rest as base64. An undecodable packet,
    // or one shorter than 9 bytes, gets the text answer "s?".
    const auto packet = zk::host::decodeBase64(request.substr(2));
    if (!packet || packet->size() < 9)
        return "s?";
    zk::io::Bytes response = {0x55};
    // The length counts the five header bytes that follow plus the data: empty data gives 5.
    zk::io::appendU32(response, static_cast<uint32_t>(data.size() + 5));
    // Request bytes 5 to 7 are echoed as unique id and request id, followed by a flags byte of 0
    // and the given status.
    response.insert(response.end(), {(*packet)[5], (*packet)[6], (*packet)[7], 0, status});
    response.insert(response.end(), data.begin(), data.end());
    // A 'b' prefix marks base64 bytes, as the 's' prefix of the other answers marks text.
    return "b" + zk::host::encodeBase64(response);
}

TEST_F(HostAgainstFakeBoard, HeartbeatPingsAreAnsweredUntilTurnedOff) {
    auto s = session();
    EXPECT_EQ(_board->ping(5s), "pong");
    // Waits up to 50 × 20 ms = 1 s for the session to count its answer, since the count may trail
    // the reply the board has already seen.
    for (int i = 0; i < 50 && s->heartbeatAnswers() < 1; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(s->heartbeatPings(), 1);
    EXPECT_EQ(s->heartbeatAnswers(), 1);

    // With answering off, the ping still reaches the session and is counted, but no answer comes
    // back within 1.5 s.
    s->setAnswerHeartbeats(false);
    EXPECT_FALSE(_board->ping(1500ms));
    EXPECT_EQ(s->heartbeatPings(), 2);
    EXPECT_EQ(s->heartbeatAnswers(), 1);

    // A session going away while pings arrive leaves nothing behind to answer them.
    s->setAnswerHeartbeats(true);
    // Answering is turned back on before the reset, so the silence that follows comes from the
    // session being gone, not from the setting.
    s.reset();
    EXPECT_FALSE(_board->ping(1000ms));
}

TEST_F(HostAgainstFakeBoard, RequestCodesTravelAsTheBoardExpects) {
    // Each request is a two-character code followed by its argument. Each answer is 's' with text
    // or 'b' with base64 bytes, and any other code gets no answer at all.
    _board->answerRequests([](const std::string& request) -> std::optional<std::string> {
        const std::string code = request.substr(0, 2);
        if (code == "04")
            return "slab&2&24.2.0";
        if (code == "05")
            return "bAA==";
        if (code == "07")
            return "sLinux\nZKSSHEXITCODE0";
        if (code == "08")
            return ioAnswer(request, 0, {});
        if (code == "10")
            return "bAA==";
        if (code == "12")
            return "bAQ==";
        if (code == "13")
            return "slibcamera";
        if (code == "14")
            return "sAda L.";
        return std::nullopt;
    });
    auto s = session();
    // Text answers come back without their 's': "slab&2&24.2.0" gives "lab&2&24.2.0".
    EXPECT_EQ(s->availability("24.2.0"), "lab&2&24.2.0");
    EXPECT_TRUE(s->openIo());
    const auto shell = s->shell("uname -s");
    // The shell answer ends with a ZKSSHEXITCODE line; the text before it is the output, and the
    // number after it is the exit code.
    EXPECT_EQ(shell.output, "Linux\n");
    EXPECT_EQ(shell.exitCode, 0);
    s->setIoTimeout(1000);
    const auto packet = zk::io::fromHex("AA0400000007 01FF00");
    const auto answer = s->ioPacket(packet);
    // ioAnswer echoes unique id 07 and the request id with empty data, so the five-byte header is
    // the whole answer.
    EXPECT_EQ(zk::io::toHex(answer), "55050000000701ff0000");
    EXPECT_TRUE(s->deployEnabled());
    EXPECT_EQ(s->missingLibraries(), "libcamera");
    EXPECT_EQ(s->displayUserName(), "Ada L.");
    s->closeIo();

    // Reads pin 21 through a structured request; the session gives it unique id 1, which the
    // echoed answer carries back.
    zk::io::Request read;
    read.requestId = 2;
    zk::io::appendU32(read.data, 21);
    const auto response = s->ioRequest(read);
    EXPECT_EQ(response.requestId, 2);
    EXPECT_EQ(response.uniqueId, 1);

    // Ten requests are expected, so waiting for 11 lets the loop run its full second. Any surplus
    // request then shows up in the comparison.
    for (int i = 0; i < 50 && _board->requests().size() < 11; ++i)
        std::this_thread::sleep_for(20ms);
    // The board takes each message on a thread of its own, so only the set is certain.
    std::vector<std::string> expected = {
        "0424.2.0", "05", "07uname -s", "106AMAAA==", "08qgQAAAAHAf8A",
        "12",       "13", "14",         "06",         "08qggAAAABAgAAFQAAAA=="};
    auto requests = _board->requests();
    std::sort(requests.begin(), requests.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(requests, expected);
}

TEST_F(HostAgainstFakeBoard, GarbledOrMissingAnswersGiveTheirExitStatuses) {
    struct Case {
        std::optional<std::string> answer;  // "IO:<status>" answers an IO request in kind
        std::vector<std::string> command;
        int status;
        const char* error;
    };
    // Statuses by kind: 5 for no answer in time, 6 for a board that refuses or fails, 7 for an
    // answer that cannot be read or has the wrong form.
    const Case cases[] = {
        {std::nullopt,
         {"--timeout", "1500", "connect"},
         5,
         "did not answer request 05 within 1500 ms"},
        {"x", {"connect"}, 7, "unreadable message: 'x'"},
        {"b!!!!", {"connect"}, 7, "unreadable message"},
        {"sno", {"connect"}, 7, "not answered with a status byte"},
        {"bAQ==", {"connect"}, 6, "could not open its IO connection"},
        {"bBQ==", {"connect"}, 7, "neither 0 nor 1"},
        {"bc2hvcnQ=", {"pin", "read", "21"}, 7, "no IO response"},
        {"snope", {"pin", "read", "21"}, 7, "answered with text"},
        {"IO:1", {"pin", "read", "21"}, 6, "pin 21 read failed: status 1"},
        {"sunsupported command", {"shell", "echo", "hi"}, 6, "refused 'echo hi'"},
        {"sout\nZKSSHEXITCODE3", {"shell", "ls"}, 6, "'ls' exited with 3"},
        {"sno marker", {"shell", "ls"}, 6, "could not start 'ls'"},
        {"s", {"info"}, 7, "status answer is unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.back() + " answered with " + c.answer.value_or("nothing"));
        // The handler holds `c` by reference, and each case replaces the previous case's handler
        // before its own run.
        _board->answerRequests([&c](const std::string& request) -> std::optional<std::string> {
            // "IO:1" becomes a well-formed IO answer with status 1 and one data byte, so pin read
            // gets as far as checking the status.
            if (c.answer && *c.answer == "IO:1")
                return ioAnswer(request, 1, {0});
            return c.answer;
        });
        std::vector<std::string> arguments = {"--board", kSerial};
        arguments.insert(arguments.end(), c.command.begin(), c.command.end());
        const HostRun run = host(arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // Errors are matched as substrings of standard error, so each case names only its
        // distinctive part.
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

TEST_F(HostAgainstFakeBoard, DiscoveryListsBoardsAndLeavesGarbledAnswersOut) {
    FakeBoard second(_hubAddress, "ada", "secret", "00000000feed0002");
    // Discovery answers are serial&name&version&state ending in ';'. State 1 is printed as free
    // and 2 as in use.
    _board->answerDiscovery(kSerial + "&one&24.2.0&1;");
    second.answerDiscovery("00000000feed0002&two&24.2.0&2;");

    HostRun run = host({"discover"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("board 00000000feed0001  name one  version 24.2.0  free (1)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("board 00000000feed0002  name two  version 24.2.0  in use (2)\n"),
              std::string::npos)
        << run.out;

    run = host({"pin", "read", "21"});
    // Status 4 belongs to discovery: with two boards answering and no --board, zkhost does not
    // pick one.
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("several boards answered"), std::string::npos) << run.err;

    // One board garbled, the other silent: nobody is found.
    _board->answerDiscovery("one&24.2.0;");
    second.answerDiscovery(std::nullopt);
    run = host({"discover"});
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("no board answered discovery within 1500 ms"), std::string::npos);

    // The one board that answers soundly is chosen without --board.
    second.answerDiscovery("00000000feed0002&two&24.2.0&1;");
    second.answerRequests([](const std::string& request) -> std::optional<std::string> {
        // Only the connect request 05 gets an answer here.
        return request == "05" ? std::optional<std::string>("bAA==") : std::nullopt;
    });
    run = host({"connect"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "using board 00000000feed0002 (two)\nIO connection open\n");
}

TEST_F(HostAgainstFakeBoard, LoginAndServiceFailuresAreTold) {
    HostRun run = zktest::runHost(
        ZK_BIN_DIR,
        {"--hub", _dir.file("hub/hub.json"), "--user", "ada", "--password", "wrong", "discover"},
        "", {});
    // Status 3 covers a refused login and, below, a hub file that cannot be read.
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("login refused for user ada"), std::string::npos) << run.err;

    run = zktest::runHost(
        ZK_BIN_DIR,
        {"--hub", _dir.file("nothing.json"), "--user", "ada", "--password", "x", "discover"}, "",
        {});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot read the hub file"), std::string::npos) << run.err;

    // ZK_USER is removed and no --user is given, so there is no user at all, which gives status 2.
    run = zktest::runHost(ZK_BIN_DIR, {"--hub", _dir.file("hub/hub.json"), "discover"}, "",
                          {{"ZK_USER", zktest::kUnsetVariable}});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no user"), std::string::npos) << run.err;
}

}  // namespace
