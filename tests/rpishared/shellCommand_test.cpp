// The shell allow-list (what it lets through and what it refuses) and the runner's output, exit
// codes and waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "rpishared/shellCommand.h"
#include "sysroot.h"

namespace {

using namespace std::string_literals;

// The extended list is the basic list's 32 entries in the same order plus 10 more, from mkdir to
// rm. An entry can be a whole command line, as the pgrep one shows.
TEST(ShellAllowList, ListsBasicThenExtendedCommands) {
    const auto basic = shellCommand(false).getSupportedCmds();
    const auto extended = shellCommand(true).getSupportedCmds();
    ASSERT_EQ(basic.size(), 32u);
    ASSERT_EQ(extended.size(), 42u);
    EXPECT_EQ(basic.front(), "ls");
    EXPECT_EQ(basic[2], "echo `pgrep zkioserver`");
    EXPECT_EQ(basic.back(), "libcamera-hello");
    EXPECT_TRUE(std::equal(basic.begin(), basic.end(), extended.begin()));
    EXPECT_EQ(extended[32], "mkdir");
    EXPECT_EQ(extended.back(), "rm");
}

// verify splits a line at ;, |, |&, && and || and checks each simple command against the list. A
// trailing & is allowed, but an & followed by another command is refused. Quoted separators are
// text, plain $VAR passes, and an output redirection passes only if /dev/null appears somewhere.
// An empty line passes.
TEST(ShellAllowList, AllowsListedCommandLines) {
    const char* allowed[] = {
        "",
        "ls",
        "ls;",
        "ls -l /tmp",
        "lsblk",
        "\tls",
        "ls > /dev/null",
        "ls >/dev/null 2>&1",
        "sudo modprobe i2c-dev",
        "  sudo   rmmod x",
        "echo `pgrep zkioserver`",
        "sudo echo `pgrep zkioserver` > /dev/null",
        "ls /tmp | grep x; cat f",
        "cat /etc/os-release | grep 'VERSION_ID=' | cut -d '\"' -f2",
        "raspivid -t 0 -o - > /dev/null &",
        "ls &",
        "pgrep zkioserver && ls || ls",
        "ls |& grep x",
        "grep 'a|b;c&d$(x)`y`' file",
        "grep \"two words\" file",
        "grep \\; file",
        "ls $HOME \"$HOME\"",
        "/usr/sbin/i2cdetect -y 1",
        "/sbin/modinfo i2c-dev",
        "killall -9 raspivid",
        "uname -r",
        "v4l2-ctl --list-devices",
        "raspi-config nonint get_camera",
        "cat < /proc/cpuinfo",
        "ls > /dev/null > out.txt",  // the redirection rule only asks for /dev/null somewhere
    };
    const shellCommand basic(false);
    for (const char* line : allowed) {
        EXPECT_TRUE(basic.verify(line)) << "'" << line << "'";
    }
}

// Each line passes only with the extended list.
TEST(ShellAllowList, ExtendedCommandsNeedTheExtendedList) {
    const char* lines[] = {"mkdir /tmp/x",       "echo -n /home/zemrakrpi",
                           "tar -vxf build.tar", "cd /tmp && make",
                           "killall app",        "unzip a.zip",
                           "ln -sf a b"};
    for (const char* line : lines) {
        EXPECT_FALSE(shellCommand(false).verify(line)) << line;
        EXPECT_TRUE(shellCommand(true).verify(line)) << line;
    }
}

TEST(ShellAllowList, RefusesLinesThatRunUnlistedCommands) {
    // std::string entries, so the "ls\0; reboot"s literal keeps its bytes past the zero. As a
    // const char* it would end at "ls".
    const std::string refused[] = {
        // plainly not listed
        "reboot",
        "ls | sh",
        "echo hello",
        "ls > out.txt",
        "sudo reboot",
        "sudo",
        "sudo -s",
        "sudo sh -c ls",
        "ls; eval reboot",
        "ls | exec reboot",
        // command substitution
        "ls `reboot`",
        "ls $(reboot)",
        "ls \"$(reboot)\"",
        "ls \"`reboot`\"",
        "ls $((1+2))",
        "ls ${X:-x}",
        "echo `pgrep zkioserver``reboot`",
        "echo `pgrep zkioserver` `reboot`",
        "echo `pgrep zkioserver`; `reboot`",
        "ls \\`x`reboot`",
        // other separators
        "ls & reboot",
        "ls &reboot",
        "ls\nreboot",
        "ls\rreboot",
        "ls\n",
        "ls\0; reboot"s,
        "ls |& reboot",
        "ls || reboot",
        "|& reboot",
        // subshells, groups, process substitution, functions
        "(reboot)",
        "ls; (reboot)",
        "ls <(reboot)",
        "ls >(reboot) > /dev/null",
        "{ reboot; }",
        "ls() { reboot; }; ls",
        // assignments and names the shell would read differently
        "ls=1 reboot",
        "sudo ls=1 reboot",
        "PATH=/tmp ls",
        "sudols -l",
        "ls/../../../../bin/sh -c reboot",
        "\"reboot\"",
        "ls && 'reboot'",
        "l\\s",
        "ls$IFS-l",
        // quotes the lexer must not lose track of
        "ls $'\\'' ; reboot ; '",
        "ls $\"x\"; reboot",
        "ls 'unterminated",
        "ls \"unterminated",
        "ls `unterminated",
        "ls \\",
        "ls \"\\\"; reboot",
        // redirections in command position
        "> /dev/null reboot",
        "ls; 2>/dev/null reboot",
    };
    // Checked against the extended list, the widest, so each refusal comes from the line's shape
    // and not from a missing entry.
    const shellCommand extended(true);
    for (const std::string& line : refused) {
        EXPECT_FALSE(extended.verify(line)) << "'" << line << "'";
    }
}

// isSupported judges one simple command. It refuses empty text and any separator, even a trailing
// ; that verify accepts.
TEST(ShellAllowList, JudgesOneSimpleCommand) {
    const shellCommand basic(false);
    EXPECT_TRUE(basic.isSupported("ls -l"));
    EXPECT_TRUE(basic.isSupported("sudo lsmod"));
    EXPECT_TRUE(basic.isSupported("ls >/dev/null"));
    EXPECT_FALSE(basic.isSupported(""));
    EXPECT_FALSE(basic.isSupported("ls;"));
    EXPECT_FALSE(basic.isSupported("ls; reboot"));
    EXPECT_FALSE(basic.isSupported("ls & reboot"));
    EXPECT_FALSE(basic.isSupported("ls > out"));
}

// execute returns stdout and stderr together, then ZKSSHEXITCODE and the status with no newline
// between. A signal shows as 128 plus its number, here 128+9=137. A /dev/null redirection anywhere
// drops the whole line's output, and zero bytes survive.
TEST(ShellRun, OutputAndExitCode) {
    struct Case {
        const char* command;
        std::string expected;
    } cases[] = {
        {"true", "ZKSSHEXITCODE0"},
        {"false", "ZKSSHEXITCODE1"},
        {"echo x", "x\nZKSSHEXITCODE0"},
        {"exit 3", "ZKSSHEXITCODE3"},
        {"exit 255", "ZKSSHEXITCODE255"},
        {"cat /no-such-file-zk",
         "cat: /no-such-file-zk: No such file or directory\nZKSSHEXITCODE1"},
        {"echo hidden > /dev/null; echo also-hidden", "ZKSSHEXITCODE0"},
        {"printf 'a\\000b'", "a\0bZKSSHEXITCODE0"s},
        {"kill -9 $$", "ZKSSHEXITCODE137"},
        {"", "ZKSSHEXITCODE0"},
    };
    const shellCommand shell(false);
    for (const auto& c : cases) {
        EXPECT_EQ(shell.execute(c.command), c.expected) << c.command;
    }
    // 127 is the shell's not-found status. Only "not found" and the last 16 characters
    // ("ZKSSHEXITCODE127") are checked, since the message wording varies.
    const std::string missing = shell.execute("no-such-command-zk");
    EXPECT_NE(missing.find("not found"), std::string::npos) << missing;
    EXPECT_EQ(missing.substr(missing.size() - 16), "ZKSSHEXITCODE127");

    // A large output must arrive whole and in order, ahead of the marker.
    const std::string big = shell.execute("head -c 300000 /dev/zero | tr '\\0' x");
    EXPECT_EQ(big, std::string(300000, 'x') + "ZKSSHEXITCODE0");
}

// Runs the command on a thread of its own and gives up waiting after a minute, so a hang fails
// the test instead of stalling the suite.
std::optional<std::string> executeWithin(const std::string& command) {
    // The promise is shared with the detached thread, so a thread that finishes after the wait
    // gave up still sets a live object.
    auto result = std::make_shared<std::promise<std::string>>();
    std::future<std::string> output = result->get_future();
    std::thread([result, command] {
        result->set_value(shellCommand(false).execute(command));
    }).detach();
    // On timeout the thread is left running and the caller gets nullopt, which fails the
    // comparison.
    if (output.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        return std::nullopt;
    }
    return output.get();
}

TEST(ShellRun, EndlessOutputIsCutAndTheCommandStillEnds) {
    // A remote host can ask for output without end; the agent keeps 16 MiB, drains the rest and
    // still reports the exit code after the marker.
    const auto result = executeWithin("head -c 20000000 /dev/zero | tr '\\0' y; exit 3");
    ASSERT_TRUE(result);
    const std::string note = "\n[output cut at 16777216 bytes]\nZKSSHEXITCODE3";
    ASSERT_EQ(result->size(), 16777216 + note.size());
    EXPECT_EQ(result->substr(16777216), note);
    EXPECT_EQ(result->find_first_not_of('y'), 16777216u);
}

TEST(ShellRun, DiscardedOutputDoesNotBlockTheCommand) {
    // Far more than a pipe holds: the shell can only finish if the discarded output is drained.
    EXPECT_EQ(executeWithin("ls > /dev/null; head -c 2000000 /dev/zero"), "ZKSSHEXITCODE0");
}

TEST(ShellRun, ReturnsWhenTheShellEndsDespiteABackgroundCommand) {
    zktest::Sysroot root;
    const std::string fifo = root.real("/fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The background reader blocks on the FIFO until the test opens it, holding the output pipe.
    for (const std::string& command : {"cat " + fifo + " &", "cat " + fifo + " > /dev/null &"}) {
        // executeWithin returns before the FIFO is opened for writing. So execute must end on the
        // shell's exit, while the background cat still holds the output pipe.
        const auto out = executeWithin(command);
        // Opening for write blocks until a reader has the FIFO open; the background cat is that
        // reader.
        const int writer = open(fifo.c_str(), O_WRONLY);  // lets the background cat end
        ASSERT_GE(writer, 0);
        EXPECT_EQ(write(writer, "late\n", 5), 5);
        close(writer);
        EXPECT_EQ(out, "ZKSSHEXITCODE0") << command;
    }
}

// A codename line alone is not enough: isBullseyeOS is then false and the version throws. A
// missing file behaves the same way.
TEST(ShellRun, ReadsTheReleaseOfTheSysroot) {
    struct Case {
        const char* osRelease;  // nullptr: no file
        bool bullseye;
        int version;  // -1: throws
    } cases[] = {
        {"VERSION_ID=\"11\"\nVERSION=\"11 (bullseye)\"\n", true, 11},
        {"VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\n", false, 12},
        {"VERSION_CODENAME=bullseye\n", false, -1},
        {nullptr, false, -1},
    };
    for (const auto& c : cases) {
        zktest::Sysroot root;
        if (c.osRelease) {
            root.write("/etc/os-release", c.osRelease);
        }
        const shellCommand shell(true);
        EXPECT_EQ(shell.isBullseyeOS(), c.bullseye) << (c.osRelease ? c.osRelease : "(none)");
        if (c.version < 0) {
            EXPECT_THROW(shell.getRasbianOSVersion(), std::invalid_argument);
        } else {
            EXPECT_EQ(shell.getRasbianOSVersion(), c.version);
        }
    }
}

TEST(ShellRun, SysrootWithBlanksAndQuotesStaysOneWord) {
    zktest::Sysroot root;
    root.write("/it's a dir/etc/os-release", "VERSION_ID=\"12\"\n");
    // Points the sysroot at a subdirectory whose name holds blanks and a single quote. The release
    // must still read as 12 from it.
    setenv("ZK_SYSROOT", root.real("/it's a dir").c_str(), 1);
    EXPECT_EQ(shellCommand(true).getRasbianOSVersion(), 12);
}

}  // namespace
