// The boot switches of the peripherals, on sysroot trees of the two boot layouts: release 11 and
// lower under /boot, release 12 and higher under /boot/firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "rpishared/configManager.h"
#include "sysroot.h"

namespace {

// Releases 10 and 11 use the /boot layout and 12 uses /boot/firmware. Only the release 11 text
// names bullseye, and the camera cases treat bullseye differently from the others.
const char* const kBuster = "VERSION_ID=\"10\"\nVERSION=\"10 (buster)\"\n";
const char* const kBullseye =
    "PRETTY_NAME=\"Raspbian GNU/Linux 11 (bullseye)\"\nVERSION_ID=\"11\"\n"
    "VERSION=\"11 (bullseye)\"\nVERSION_CODENAME=bullseye\n";
const char* const kBookworm =
    "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\n";

// The layout the release uses, and the other one, which must stay untouched.
struct Layout {
    std::string config, cmdline, otherConfig, otherCmdline;
};

Layout layoutOf(const char* osRelease) {
    // Compares pointers, not text: only the kBookworm constant itself selects the firmware layout.
    // Any other pointer gets /boot, even one with equal content.
    if (osRelease == kBookworm) {
        return {"/boot/firmware/config.txt", "/boot/firmware/cmdline.txt", "/boot/config.txt",
                "/boot/cmdline.txt"};
    }
    return {"/boot/config.txt", "/boot/cmdline.txt", "/boot/firmware/config.txt",
            "/boot/firmware/cmdline.txt"};
}

// Both layouts are written each time, and the unused one must stay byte for byte as written. For
// SPI, "dtparam=spi=off\n" becomes "\ndtparam=spi=on": the old line is left empty and the new one
// appended without a final newline. I2C, by contrast, edits its line in place.
TEST(Peripherals, EditsTheBootFilesOfTheRelease) {
    // UART cases expect the console=serial0,115200 word removed and the space after it kept.
    const char* const kCmdline = "console=serial0,115200 console=tty1 root=PARTUUID=1 rootwait\n";
    struct Case {
        const char* name;
        const char* osRelease;
        char letter;
        bool on;
        const char* configBefore;
        const char* configAfter;
        const char* cmdlineAfter;
    } cases[] = {
        {"SPI on replaces an off line", kBookworm, 's', true, "dtparam=spi=off\n",
         "\ndtparam=spi=on", kCmdline},
        {"SPI on leaves a bare # of a commented line", kBookworm, 's', true,
         "#dtparam=spi=on\nfoo=1\n", "#\nfoo=1\ndtparam=spi=on", kCmdline},
        {"SPI off, release 11", kBullseye, 's', false, "a=1\n\n\nb=2\n\n",
         "a=1\nb=2\ndtparam=spi=off", kCmdline},
        {"SPI on, release 10", kBuster, 's', true, "dtparam=spi=off\n", "\ndtparam=spi=on",
         kCmdline},
        {"I2C off uncomments and switches", kBookworm, 'i', false, "#dtparam=i2c_arm=on\n",
         "dtparam=i2c_arm=off\n", kCmdline},
        {"I2C on without any I2C line appends", kBullseye, 'i', true, "gpu_mem=64\n",
         "gpu_mem=64\ndtparam=i2c_arm=on", kCmdline},
        {"I2C on switches both names", kBookworm, 'i', true,
         "dtparam=i2c_arm=off\n#dtparam=i2c1=off\n#dtparam=i2c1=on\n",
         "dtparam=i2c_arm=on\ndtparam=i2c1=on\ndtparam=i2c1=on\n", kCmdline},
        {"UART off takes the console off the port", kBookworm, 'u', false, "enable_uart=1\n",
         "\nenable_uart=0", " console=tty1 root=PARTUUID=1 rootwait\n"},
        {"UART on, release 11", kBullseye, 'u', true, "enable_uart=0\ndtparam=audio=on\n",
         "\ndtparam=audio=on\nenable_uart=1", " console=tty1 root=PARTUUID=1 rootwait\n"},
        {"camera on outside bullseye", kBookworm, 'c', true, "start_x=0\ngpu_mem=128\n",
         "\ngpu_mem=128\nstart_x=1", kCmdline},
        {"camera off outside bullseye", kBuster, 'c', false, "start_x=1\n", "\nstart_x=0",
         kCmdline},
        {"camera on, bullseye", kBullseye, 'c', true,
         "start_x=1\ngpu_mem=128\n#dtoverlay=vc4-kms-v3d\n[pi4]\ndtoverlay=vc4-fkms-v3d\nmax_"
         "framebuffers=2\n",
         "camera_auto_detect=1\ndtoverlay=vc4-kms-v3d\n[pi4]\nmax_framebuffers=2\n", kCmdline},
        {"camera off, bullseye", kBullseye, 'c', false,
         "camera_auto_detect=1\ndtoverlay=vc4-kms-v3d\n[pi4]\nmax_framebuffers=2\n",
         "start_x=1\ngpu_mem=128\n#dtoverlay=vc4-kms-v3d\n[pi4]\ndtoverlay=vc4-fkms-v3d\nmax_"
         "framebuffers=2\n",
         kCmdline},
    };
    for (const auto& c : cases) {
        zktest::Sysroot root;
        const Layout layout = layoutOf(c.osRelease);
        root.write("/etc/os-release", c.osRelease);
        root.write(layout.config, c.configBefore);
        root.write(layout.cmdline, kCmdline);
        // Sentinel content for the unused layout; any change means the wrong layout was edited.
        root.write(layout.otherConfig, "dtparam=spi=off\n\n");
        root.write(layout.otherCmdline, kCmdline);

        configManager("/etc/opt/zk").configurePeripherals({{c.letter, c.on}});

        EXPECT_EQ(root.read(layout.config), c.configAfter) << c.name;
        EXPECT_EQ(root.read(layout.cmdline), c.cmdlineAfter) << c.name;
        EXPECT_EQ(root.read(layout.otherConfig), "dtparam=spi=off\n\n") << c.name;
        EXPECT_EQ(root.read(layout.otherCmdline), kCmdline) << c.name;
    }
}

// Splits on LF and sorts, so two texts compare equal when they hold the same lines in any order.
// getline adds no empty line for a final newline.
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// All four switches of one call reach the same files. The sorted lines include no empty string, so
// neither the original blank line nor an emptied old line remains.
TEST(Peripherals, AppliesEverySwitchOfOneCall) {
    zktest::Sysroot root;
    root.write("/etc/os-release", kBookworm);
    root.write("/boot/firmware/config.txt",
               "#dtparam=i2c_arm=on\ndtparam=spi=on\n\nenable_uart=1\n");
    root.write("/boot/firmware/cmdline.txt", "console=serial0,115200 root=x\n");

    configManager("/etc/opt/zk")
        .configurePeripherals({{'i', true}, {'s', false}, {'u', false}, {'c', true}});

    // The appended lines follow the map's order, so only the set of lines is fixed.
    EXPECT_EQ(sortedLines(root.read("/boot/firmware/config.txt")),
              (std::vector<std::string>{"dtparam=i2c_arm=on", "dtparam=spi=off", "enable_uart=0",
                                        "start_x=1"}));
    // UART off also edits cmdline.txt. The console word goes and the space after it stays.
    EXPECT_EQ(root.read("/boot/firmware/cmdline.txt"), " root=x\n");
}

// With no os-release file the release cannot be read. The invalid_argument reaches the caller, and
// /boot/config.txt is left untouched.
TEST(Peripherals, ReleaseThatIsNotANumberReachesTheCaller) {
    zktest::Sysroot root;
    root.write("/boot/config.txt", "dtparam=spi=off\n");
    EXPECT_THROW(configManager("/etc/opt/zk").configurePeripherals({{'s', true}}),
                 std::invalid_argument);
    EXPECT_EQ(root.read("/boot/config.txt"), "dtparam=spi=off\n");
}

}  // namespace
