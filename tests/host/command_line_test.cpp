// zkhost's options, script lines and command words: everything a user can get wrong is refused
// with a reason, before any login or network traffic.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "zk/host/HostCommands.h"
#include "zktest/temp_dir.h"

namespace {

using namespace zk::host;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// Options are read until the first word that is not an option. From "shell" on, every word,
// "--not-an-option" included, belongs to the command. --timeout is in milliseconds, and
// --discover-wait accepts hex, so 0x10 is 16.
TEST(HostOptions, ReadsOptionsThenTheCommand) {
    const HostOptions o =
        parseHostOptions({"--hub", "/h/hub.json", "--user", "ada", "--password", "pw", "--board",
                          "00ab", "--timeout", "2500", "--discover-wait", "0x10", "--no-heartbeat",
                          "--echo", "--keep-going", "shell", "ls", "--not-an-option"},
                         {});
    EXPECT_EQ(o.hubFile, "/h/hub.json");
    EXPECT_EQ(o.user, "ada");
    EXPECT_EQ(o.password, "pw");
    EXPECT_EQ(o.board, "00ab");
    EXPECT_EQ(o.answerTimeout.count(), 2500);
    EXPECT_EQ(o.discoverWait.count(), 16);
    EXPECT_FALSE(o.answerHeartbeats);
    EXPECT_TRUE(o.echo);
    EXPECT_TRUE(o.keepGoing);
    EXPECT_EQ(o.command, (Args{"shell", "ls", "--not-an-option"}));
}

TEST(HostOptions, TakesCredentialsFromTheEnvironmentOrAFile) {
    const Env env = {{"ZK_HUB", "/env/hub.json"}, {"ZK_USER", "envuser"}, {"ZK_PASSWORD", "envpw"}};
    // With no options given, ZK_HUB, ZK_USER and ZK_PASSWORD fill the hub file, user and password.
    HostOptions o = parseHostOptions({"discover"}, env);
    EXPECT_EQ(o.hubFile, "/env/hub.json");
    EXPECT_EQ(o.user, "envuser");
    EXPECT_EQ(o.password, "envpw");

    // --user overrides ZK_USER. Giving --ws-url and --login-url together leaves hubFile empty even
    // though ZK_HUB is set.
    o = parseHostOptions({"--user", "ada", "--ws-url", "wss://x/", "--login-url", "https://x/"},
                         env);
    EXPECT_EQ(o.user, "ada");
    EXPECT_EQ(o.hubFile, "");  // explicit addresses win over $ZK_HUB

    zktest::TempDir dir;
    // Only the first line of the password file is used, with its "\r\n" removed.
    const auto file = dir.write("pw", "secret words\r\nsecond line\n");
    o = parseHostOptions({"--password-file", file}, env);
    EXPECT_EQ(o.password, "secret words");
}

TEST(HostOptions, RefusesWhatCannotBeTaken) {
    // Each case pairs the arguments with a substring the error message must contain.
    const std::pair<Args, const char*> cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--hub"}, "--hub needs a value"},
        {{"--timeout", "soon"}, "not 'soon'"},
        {{"--timeout", "0"}, "1 to 3600000"},
        {{"--password", "a", "--password-file", "f"}, "not both"},
        {{"--password-file", "/nonexistent/pw"}, "cannot read the password file"},
        {{"--hub", "h", "--ws-url", "w", "--login-url", "l"}, "not both"},
        {{"--ws-url", "w"}, "go together"},
        {{"--script", "s", "discover"}, "not both"},
    };
    // Every case must throw HostError with exit status 2. Returning normally fails the test.
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(args[0]);
        try {
            parseHostOptions(args, {});
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.exitStatus(), 2);
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    // --help is taken without error and only sets the flag.
    EXPECT_TRUE(parseHostOptions({"--help"}, {}).help);
}

TEST(ScriptLines, SplitAtBlanksKeepingQuotedWords) {
    // Runs of spaces and tabs separate words, and blanks at either end are dropped.
    EXPECT_EQ(splitScriptLine("  pin  mode 20\tout  "), (Args{"pin", "mode", "20", "out"}));
    EXPECT_EQ(splitScriptLine("shell \"ls -l\" 'a b'"), (Args{"shell", "ls -l", "a b"}));
    // A '#' at the start of a word begins a comment that runs to the end of the line. Inside a
    // word, as in a#b, it is kept.
    EXPECT_EQ(splitScriptLine("spi transfer 0 \"01 02\" # loopback"),
              (Args{"spi", "transfer", "0", "01 02"}));
    EXPECT_EQ(splitScriptLine("shell echo a#b"), (Args{"shell", "echo", "a#b"}));
    EXPECT_EQ(splitScriptLine("   # only a comment"), Args{});
    // Empty quotes still make a word, an empty one.
    EXPECT_EQ(splitScriptLine("shell \"\""), (Args{"shell", ""}));
    // An unterminated quote throws instead of taking the rest of the line.
    EXPECT_THROW(splitScriptLine("shell \"unterminated"), HostError);
}

// Commands whose words are wrong never reach the service: the factory must not be called.
TEST(HostCommands, RefuseBadWordsBeforeConnecting) {
    std::ostringstream out;
    // The third argument makes the session. Here it fails the test if called, which proves every
    // case below is refused before any connection is made.
    HostCommands commands(
        HostOptions{}, out, [](const HostOptions&) -> std::unique_ptr<HostSession> {
            ADD_FAILURE() << "connected for a command that should have been refused";
            throw HostError(Failure::Hub, "no hub in this test");
        });
    // The request cases follow the order of the checks: a missing or non-hex argument, fewer than
    // 9 bytes, a wrong first byte, a length field that disagrees, and no expected-size field.
    const std::pair<Args, const char*> cases[] = {
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"connect", "now"}, "unexpected 'now'"},
        {{"disconnect", "x"}, "unexpected 'x'"},
        {{"request"}, "missing HEX"},
        {{"request", "zz"}, "not hexadecimal"},
        {{"request", "AA0400"}, "shorter than its 9 fixed bytes"},
        {{"request", "BB04000000070100 00"}, "first byte must be AA"},
        {{"request", "AA05000000070100 00"}, "length field says 5"},
        {{"request", "AA0400000007010001"}, "expected-size field is missing"},
        {{"shell"}, "missing the command line"},
        {{"timeout"}, "missing MS"},
        {{"timeout", "0"}, "1 to 3600000"},
        {{"timeout", "3600001"}, "1 to 3600000"},
        {{"info", "more"}, "unexpected 'more'"},
        {{"board"}, "missing SERIAL"},
        {{"discover", "x"}, "not 'x'"},
        {{"sleep", "-5"}, "not '-5'"},
        {{"pin", "read", "99"}, "0 to 49"},
    };
    // Every case must fail as Failure::Usage with its reason in the message.
    for (const auto& [words, reason] : cases) {
        SCOPED_TRACE(words[0]);
        try {
            commands.run(words);
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.failure(), Failure::Usage);
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    // Refused commands print nothing to the output stream.
    EXPECT_EQ(out.str(), "");
}

TEST(HostCommands, ScriptStopsAtTheFirstFailureUnlessToldToGoOn) {
    // The script is: help (succeeds), bogus one (fails), a blank line and a comment (skipped),
    // then pin read x (fails).
    const std::string script = "help\nbogus one\n\n# comment\npin read x\n";
    {
        std::ostringstream out, errors;
        std::istringstream in(script);
        HostCommands commands(HostOptions{}, out);
        // Without keepGoing the script stops at bogus and returns 2. errors holds exactly that one
        // line, and the help text is already on out.
        EXPECT_EQ(commands.runScript(in, errors, false), 2);
        EXPECT_NE(out.str().find("Usage: zkhost"), std::string::npos);
        EXPECT_EQ(errors.str(), "zkhost: unknown command 'bogus' (see --help)\n");
    }
    {
        HostOptions options;
        options.keepGoing = true;
        options.echo = true;
        std::ostringstream out, errors;
        std::istringstream in(script);
        HostCommands commands(options, out);
        // With keepGoing the script runs on to pin read x and still returns 2, because some line
        // failed. echo writes each line to out as "> line" before running it.
        EXPECT_EQ(commands.runScript(in, errors, false), 2);
        EXPECT_NE(out.str().find("> pin read x\n"), std::string::npos);
        EXPECT_NE(errors.str().find("PIN must be a number"), std::string::npos) << errors.str();
    }
}

TEST(HostCommands, WithoutCredentialsTheSessionIsRefused) {
    std::ostringstream out;
    // Default options have no user, so the session is refused as a usage error that names --user.
    HostCommands commands(HostOptions{}, out);
    try {
        commands.run({"discover"});
        ADD_FAILURE() << "connected without credentials";
    } catch (const HostError& e) {
        EXPECT_EQ(e.failure(), Failure::Usage);
        EXPECT_NE(std::string(e.what()).find("--user"), std::string::npos);
    }
    HostOptions options;
    options.user = "ada";
    options.password = "pw";
    // With credentials given, an unreadable hub file is a Failure::Hub instead of a usage error.
    options.hubFile = "/nonexistent/hub.json";
    HostCommands withHub(options, out);
    try {
        withHub.run({"discover"});
        ADD_FAILURE() << "connected without a hub file";
    } catch (const HostError& e) {
        EXPECT_EQ(e.failure(), Failure::Hub);
        EXPECT_NE(std::string(e.what()).find("cannot read the hub file"), std::string::npos);
    }
}

TEST(HubAddress, ReadsTheHubFileAndRefusesBrokenOnes) {
    zktest::TempDir dir;
    // ws_url, login_url and ca are read. drive_url is present but not checked here.
    const auto good = dir.write(
        "hub.json",
        R"({"ws_url":"wss://127.0.0.1:1/ws","login_url":"https://127.0.0.1:2/login","drive_url":"x","ca":"/d/ca.pem"})");
    const HubAddress hub = HubAddress::fromHubFile(good);
    EXPECT_EQ(hub.wsUrl, "wss://127.0.0.1:1/ws");
    EXPECT_EQ(hub.loginUrl, "https://127.0.0.1:2/login");
    EXPECT_EQ(hub.caFile, "/d/ca.pem");

    // All of these fail as Failure::Hub: an empty file, truncated JSON, an array, a missing
    // login_url, a non-string ws_url, and an empty ws_url.
    for (const char* text : {"", "{", "[]", R"({"ws_url":"w"})", R"({"ws_url":1,"login_url":"l"})",
                             R"({"ws_url":"","login_url":"l"})"}) {
        SCOPED_TRACE(text);
        const auto path = dir.write("bad.json", text);
        try {
            HubAddress::fromHubFile(path);
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.failure(), Failure::Hub);
        }
    }
}

}  // namespace
