// The setup command's failures: what the user reads and the status the process ends with. Each
// case runs in a forked child, since these operations end the process.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <unordered_map>

#include "childProcess.h"
#include "rpishared/configManager.h"
#include "sysroot.h"

namespace {

// Release 12 os-release text. With it, the cases below put the boot files under /boot/firmware.
const char* const kBookworm = "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n";
// Exit status of a child that could not make the boot directory read-only. It differs from
// kReturned (99) and from every status the cases expect, so the loop can tell a skip from a
// result.
constexpr int kNoMountNamespace = 98;

// Makes `directory` read-only for this process alone: the only way to refuse a write to root,
// which file modes do not stop.
void makeReadOnlyOrGiveUp(const std::string& directory) {
    // The steps must all succeed in order. First a new mount namespace. Then private propagation
    // on / so the later mounts stay out of the parent's namespace. Then a bind of the directory
    // onto itself, and finally a read-only remount of that bind.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
        // Ending here keeps the body from running against a boot directory that is still writable.
        _exit(kNoMountNamespace);
    }
}

// Expected message: the given sentence, a space, the sudo hint, then a newline.
std::string sudoMessage(const std::string& start) {
    return start + " Make sure you run 'zemrak-rpi-setup' with sudo privilege.\n";
}

TEST(SaveFailureExit, SettingsThatCannotBeSaved) {
    {
        // A directory where the settings file belongs, so the save fails with status 2 and the
        // 'save' message.
        zktest::Sysroot root;
        root.makeDirectory("/etc/opt/zk/raspi.config");
        const auto child =
            zktest::runInChild([] { configManager("/etc/opt/zk").writeConfig("name", "pi"); });
        EXPECT_EQ(child.status, 2);
        EXPECT_EQ(child.output, sudoMessage("Unable to save configuration."));
    }
    {
        zktest::Sysroot root;
        // A plain file where the settings directory belongs gives the 'update' message instead.
        // The file must survive with its content unchanged.
        root.write("/etc/opt/zk", "a file where the directory should be");
        const auto child =
            zktest::runInChild([] { configManager("/etc/opt/zk").writeConfig("name", "pi"); });
        EXPECT_EQ(child.status, 2);
        EXPECT_EQ(child.output, sudoMessage("Unable to update configuration."));
        EXPECT_EQ(root.read("/etc/opt/zk"), "a file where the directory should be");
    }
}

TEST(SaveFailureExit, PeripheralFiles) {
    struct Case {
        const char* name;
        // nullptr creates only /boot/firmware and leaves the file absent. "<dir>" puts a directory
        // at the file's path. Any other text becomes the file's content.
        const char* config;   // nullptr: missing; "<dir>": a directory
        const char* cmdline;  // same
        std::unordered_map<char, bool> switches;
        bool readOnlyBoot;
        int status;
        std::string output;
    } cases[] = {
        {"configuration missing",
         nullptr,
         "",
         {{'s', true}},
         false,
         1,
         sudoMessage("Unable to read peripheral configuration.")},
        {"configuration unreadable",
         "<dir>",
         "",
         {{'s', true}},
         false,
         1,
         sudoMessage("Unable to read peripheral configuration.")},
        {"command line missing",
         "",
         nullptr,
         {{'u', false}},
         false,
         1,
         sudoMessage("Unable to set UART configuration.")},
        {"configuration not saved",
         "",
         "",
         {{'s', true}},
         true,
         2,
         sudoMessage("Unable to save peripheral configuration.")},
        {"command line not saved",
         "",
         "console=serial0,115200 root=x",
         {{'u', true}},
         true,
         2,
         sudoMessage("Unable to set UART configuration.")},
        {"unknown letter",
         "dtparam=spi=off\n",
         "",
         {{'x', true}, {'s', true}},
         false,
         11,
         "Unknown peripheral\n"},
    };
    // Cases that cannot get a mount namespace are passed over one by one. The test reports a skip
    // only after every other case has run.
    bool skipped = false;
    for (const auto& c : cases) {
        zktest::Sysroot root;
        root.write("/etc/os-release", kBookworm);
        for (const auto& [path, content] :
             {std::make_pair("/boot/firmware/config.txt", c.config),
              std::make_pair("/boot/firmware/cmdline.txt", c.cmdline)}) {
            if (content == nullptr) {
                root.makeDirectory("/boot/firmware");
            } else if (std::string(content) == "<dir>") {
                root.makeDirectory(path);
            } else {
                root.write(path, content);
            }
        }
        // Resolved in the parent before forking, so the child gets the real host path it must
        // bind-mount.
        const std::string boot = root.real("/boot/firmware");
        // The read-only mount is made inside the child's own namespace. It ends with the child,
        // and the parent's tree stays writable for the next case.
        const auto child = zktest::runInChild([&] {
            if (c.readOnlyBoot) {
                makeReadOnlyOrGiveUp(boot);
            }
            configManager("/etc/opt/zk").configurePeripherals(c.switches);
        });
        if (child.status == kNoMountNamespace) {
            skipped = true;
            continue;
        }
        EXPECT_EQ(child.status, c.status) << c.name;
        EXPECT_EQ(child.output, c.output) << c.name;
        // Status 11 marks the unknown-letter case. Only there is config.txt compared with its
        // starting content.
        if (c.status == 11) {
            // Refused before anything was written, whatever the map's order.
            EXPECT_EQ(root.read("/boot/firmware/config.txt"), c.config) << c.name;
        }
    }
    if (skipped) {
        GTEST_SKIP() << "no mount namespace to make the boot files read-only";
    }
}

}  // namespace
