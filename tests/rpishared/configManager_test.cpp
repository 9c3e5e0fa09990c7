// The configuration store on a temporary sysroot: settings, the file primitives, the service URLs
// and the serial number.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "rpishared/configManager.h"
#include "sysroot.h"

namespace {

// Sysroot paths of the settings and server files in the directory handed to configManager.
// filePath("raspi.server") is expected to resolve to root.real(kServer).
const std::string kSettings = "/etc/opt/zk/raspi.config";
const std::string kServer = "/etc/opt/zk/raspi.server";

// The table pins readConfig's matching. The key must open a line and be followed directly by '='.
// The first match wins, and a bare "name" line without '=' is passed over. The value runs to LF,
// CR, CRLF or end of file and may hold '=' and spaces. Keys are literal, so "na.e" does not match
// "name". A missing file reads as empty.
TEST(ConfigRead, FindsWholeKeysAtLineStart) {
    struct Case {
        const char* content;  // nullptr: no settings file
        const char* key;
        const char* expected;
    } cases[] = {
        {nullptr, "debug", ""},
        {"\ndebug=enable\n", "debug", "enable"},
        {"displayusername=joe\nname=pi\n", "name", "pi"},
        {"displayusername=joe\n", "name", ""},
        {"displayusername=joe\nname=pi\n", "displayusername", "joe"},
        {"name=first\nname=second\n", "name", "first"},
        {"name=\n", "name", ""},
        {"name=a=b c\n", "name", "a=b c"},
        {"name=pi", "name", "pi"},
        {"name=pi\r\nx=1\r\n", "name", "pi"},
        {"x=1\rname=pi\r", "name", "pi"},
        {" name=pi\n", "name", ""},
        {"#name=pi\n", "name", ""},
        {"name=pi\n", "na.e", ""},
        {"name=pi\n", "(", ""},
        {"name=pi\n", "name\nx", ""},
        {"name\nname=pi\n", "name", "pi"},
    };
    // A fresh sysroot per case, so a missing file really is missing.
    for (const auto& c : cases) {
        zktest::Sysroot root;
        if (c.content) {
            root.write(kSettings, c.content);
        }
        EXPECT_EQ(configManager("/etc/opt/zk").readConfig(c.key), c.expected)
            << "key " << c.key << " in " << (c.content ? c.content : "(no file)");
    }
}

TEST(ConfigRead, UnreadableSettingsReadAsEmpty) {
    zktest::Sysroot root;
    // A directory at the settings path cannot be read as a file. readConfig is expected to return
    // empty rather than throw.
    root.makeDirectory(kSettings);
    EXPECT_EQ(configManager("/etc/opt/zk").readConfig("debug"), "");
}

// Appending puts a blank line before the new entry, as "\ndebug=enable\n" shows for a new file and
// directory. Replacing rewrites every line of that key in place and keeps its line end. Dollar
// sequences in the value are stored verbatim.
TEST(ConfigWrite, AppendsOrReplacesLiterally) {
    struct Step {
        const char* key;
        const char* value;
        const char* fileAfter;
    };
    struct Case {
        const char* name;
        const char* initial;  // nullptr: no file (and no directory)
        std::vector<Step> steps;
    } cases[] = {
        {"new file, then change, then a second key",
         nullptr,
         {{"debug", "enable", "\ndebug=enable\n"},
          {"debug", "disable", "\ndebug=disable\n"},
          {"name", "pi", "\ndebug=disable\n\nname=pi\n"}}},
        {"tail of a longer key is left alone",
         "displayusername=joe\n",
         {{"name", "pi", "displayusername=joe\n\nname=pi\n"}}},
        {"every entry of the key is replaced",
         "name=a\nx=1\nname=b\n",
         {{"name", "c", "name=c\nx=1\nname=c\n"}}},
        {"dollar sequences are stored as written when replacing",
         "name=old\n",
         {{"name", "$&-$1-$$-$`-$'", "name=$&-$1-$$-$`-$'\n"}}},
        {"dollar sequences are stored as written when appending",
         "",
         {{"name", "$&", "\nname=$&\n"}}},
        {"CRLF line ends are kept",
         "name=old\r\nx=1\r\n",
         {{"name", "new", "name=new\r\nx=1\r\n"}}},
        {"empty value", "name=pi\n", {{"name", "", "name=\n"}}},
    };
    for (const auto& c : cases) {
        zktest::Sysroot root;
        if (c.initial) {
            root.write(kSettings, c.initial);
        }
        // One manager serves all steps of a case, so each later step edits the file the earlier
        // one wrote.
        const configManager config("/etc/opt/zk");
        for (const auto& step : c.steps) {
            config.writeConfig(step.key, step.value);
            EXPECT_EQ(root.read(kSettings), step.fileAfter) << c.name;
            EXPECT_EQ(config.readConfig(step.key), step.value) << c.name;
        }
    }
}

// Empty keys, keys holding '=' or a newline, and values holding CR or LF would not read back as
// written. writeConfig must throw invalid_argument for each and leave the file as it was.
TEST(ConfigWrite, RefusesEntriesThatWouldNotReadBack) {
    const std::pair<const char*, const char*> refused[] = {
        {"", "x"}, {"a=b", "x"}, {"a\nb", "x"}, {"name", "pi\nevil=1"}, {"name", "pi\r"},
    };
    for (const auto& [key, value] : refused) {
        zktest::Sysroot root;
        root.write(kSettings, "name=pi\n");
        EXPECT_THROW(configManager("/etc/opt/zk").writeConfig(key, value), std::invalid_argument)
            << key;
        EXPECT_EQ(root.read(kSettings), "name=pi\n");
    }
}

// The messages carry the real host path from root.real. A missing file throws
// FileNotFoundException, and a directory throws FileReadException.
TEST(ConfigFiles, ReadFailuresNameThePath) {
    zktest::Sysroot root;
    const configManager config("/etc/opt/zk");
    const std::string missing = root.real("/etc/opt/zk/none");
    try {
        config.readFile(missing);
        FAIL() << "no exception";
    } catch (const rpi::FileNotFoundException& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot find file " + missing);
    }
    const std::string directory = root.real("/etc/opt/zk/dir");
    root.makeDirectory("/etc/opt/zk/dir");
    try {
        config.readFile(directory);
        FAIL() << "no exception";
    } catch (const rpi::FileReadException& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read from file " + directory);
    }
}

// Three failures are told apart. A directory at the target refuses the open. A plain file in the
// way refuses the parent's creation, and the message names the directory that could not be made
// (plain/sub), not the file. /dev/full accepts the open and fails the write.
TEST(ConfigFiles, WriteFailuresNameThePath) {
    zktest::Sysroot root;
    const configManager config("/etc/opt/zk");

    root.makeDirectory("/etc/opt/zk/dir");
    const std::string directory = root.real("/etc/opt/zk/dir");
    try {
        config.writeFile(directory, "x");
        FAIL() << "no exception";
    } catch (const rpi::FileOpenException& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + directory + " in mode write");
    }

    root.write("/etc/opt/zk/plain", "a file, not a directory");
    const std::string parent = root.real("/etc/opt/zk/plain/sub");
    try {
        config.writeFile(parent + "/file", "x");
        FAIL() << "no exception";
    } catch (const rpi::DirectoryException& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create directory " + parent);
    }

    // A full device accepts the open and refuses the bytes: the save must not pass for done.
    try {
        config.writeFile("/dev/full", "some bytes");
        FAIL() << "no exception";
    } catch (const rpi::FileWriteException& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write to file /dev/full");
    }
}

// filePath joins the name onto the configuration directory in the sysroot. The first content is 33
// bytes with a zero at index 16, so a text-only read or write would cut it short. The shorter
// second write then checks the file is truncated, not overwritten in place.
TEST(ConfigFiles, WriteCreatesDirectoriesAndReplacesContentExactly) {
    zktest::Sysroot root;
    const configManager config("/etc/opt/zk");
    const std::string path = config.filePath("raspi.server");
    EXPECT_EQ(path, root.real(kServer));

    const std::string binary("long old content\0with a zero byte", 33);
    config.writeFile(path, binary);
    EXPECT_EQ(config.readFile(path), binary);
    config.writeFile(path, "short");
    EXPECT_EQ(root.read(kServer), "short");
    EXPECT_EQ(config.readFile(path), "short");
}

TEST(ServerURLs, ReadsTwoLinesOrFallsBackToDefaults) {
    zktest::Sysroot root;
    const configManager config("/etc/opt/zk");

    const auto defaults = config.readServerURLs();
    // rfind from position 0 can only match at the start, so this is a prefix check.
    // "/websocket/agent" is 16 characters and "/messages/json" is 14.
    EXPECT_EQ(defaults.first.rfind("wss://", 0), 0u);
    EXPECT_EQ(defaults.first.substr(defaults.first.size() - 16), "/websocket/agent");
    EXPECT_EQ(defaults.second.rfind("https://", 0), 0u);
    EXPECT_EQ(defaults.second.substr(defaults.second.size() - 14), "/messages/json");

    // The first line is the pub/sub URL and the second the login URL, taken as they stand. Only LF
    // splits lines, so blanks and CR stay. Extra lines are ignored, and a missing second line
    // gives empty. An existing empty file gives two empty strings, not the defaults.
    struct Case {
        const char* content;
        const char* pubsub;
        const char* login;
    } cases[] = {
        {"wss://hub:1/ws\nhttps://hub:2/login\n", "wss://hub:1/ws", "https://hub:2/login"},
        {"wss://hub:1/ws\nhttps://hub:2/login\nextra\n", "wss://hub:1/ws", "https://hub:2/login"},
        {"wss://hub:1/ws", "wss://hub:1/ws", ""},
        {"wss://hub:1/ws\n", "wss://hub:1/ws", ""},
        {" a \r\n b \r\n", " a \r", " b \r"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // The same sysroot is kept and the file is overwritten for each case.
        root.write(kServer, c.content);
        EXPECT_EQ(config.readServerURLs(),
                  std::make_pair(std::string(c.pubsub), std::string(c.login)))
            << c.content;
    }

    // The file is replaced by a directory, so the read fails and the defaults come back.
    std::remove(root.real(kServer).c_str());
    root.makeDirectory(kServer);
    EXPECT_EQ(config.readServerURLs(), defaults);
}

// The first line that starts with the case-sensitive "Serial" and holds a colon wins, even with
// letters after the word, as in "Serialnumber". "Serial 123" has no colon and is passed over. The
// text after the colon is trimmed of blanks, tabs and CR, and "Seria" never matches.
TEST(SerialNumber, ReadsTheFirstSerialLine) {
    struct Case {
        const char* cpuinfo;  // nullptr: no file
        const char* expected;
    } cases[] = {
        {"processor\t: 0\nHardware\t: BCM2835\nSerial\t\t: 00000000abcd1234\nModel\t\t: Pi\n",
         "00000000abcd1234"},
        {"processor\t: 0\nmodel name\t: x86\n", ""},
        {nullptr, ""},
        {"Serial: 1\nSerial: 2\n", "1"},
        {"Serialnumber : 77\n", "77"},
        {"Seria : 5\n", ""},
        {"Serial 123\nSerial:456\n", "456"},
        {"Serial\t: \t abc \t\r\n", "abc"},
        {"Serial\t:\n", ""},
        {"serial : 9\n", ""},
    };
    for (const auto& c : cases) {
        zktest::Sysroot root;
        if (c.cpuinfo) {
            root.write("/proc/cpuinfo", c.cpuinfo);
        }
        EXPECT_EQ(configManager("/etc/opt/zk").readSerialNumber(), c.expected)
            << (c.cpuinfo ? c.cpuinfo : "(no file)");
    }
    zktest::Sysroot root;
    // A directory at /proc/cpuinfo cannot be read, so the serial is empty.
    root.makeDirectory("/proc/cpuinfo");
    EXPECT_EQ(configManager("/etc/opt/zk").readSerialNumber(), "");
}

}  // namespace
