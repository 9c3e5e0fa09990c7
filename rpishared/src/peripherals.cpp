// The peripheral switches of the boot configuration: camera, I2C, SPI and serial port. The setup
// command calls this with root rights; every failure tells the user to run it with sudo.
#include <string>

#include "bootConfigText.h"
#include "osRelease.h"
#include "processExit.h"
#include "rpishared/configManager.h"
#include "rpishared/shellCommand.h"
#include "zk/paths.h"

using namespace rpi::bootconfig;

namespace {

const char* const kReadFailed =
    "Unable to read peripheral configuration. Make sure you run 'zemrak-rpi-setup' with sudo "
    "privilege.";
const char* const kSaveFailed =
    "Unable to save peripheral configuration. Make sure you run 'zemrak-rpi-setup' with sudo "
    "privilege.";
const char* const kUartFailed =
    "Unable to set UART configuration. Make sure you run 'zemrak-rpi-setup' with sudo privilege.";

// From release 12 on, the boot partition is mounted at /boot/firmware.
std::string bootFile(int release, const char* name) {
    return zk::systemPath(std::string(release >= 12 ? "/boot/firmware/" : "/boot/") + name);
}

void switchCamera(std::string& config, bool on, bool bullseye) {
    if (!bullseye) {
        removeAll(config, "start_x=0");
        removeAll(config, "start_x=1");
        config += std::string("\nstart_x=") + (on ? "1" : "0");
        return;
    }
    // Bullseye drives the camera through the KMS display driver and auto-detection; switching the
    // camera off brings back the legacy stack, which needs the fake-KMS driver on a Pi 4.
    if (on) {
        replaceAll(config, "start_x=1\ngpu_mem=128", "camera_auto_detect=1");
        replaceAll(config, "#dtoverlay=vc4-kms-v3d", "dtoverlay=vc4-kms-v3d");
        replaceFirst(config, "[pi4]\ndtoverlay=vc4-fkms-v3d", "[pi4]");
    } else {
        replaceAll(config, "camera_auto_detect=1", "start_x=1\ngpu_mem=128");
        if (contains(config, "dtoverlay=vc4-kms-v3d") &&
            !contains(config, "#dtoverlay=vc4-kms-v3d")) {
            replaceFirst(config, "dtoverlay=vc4-kms-v3d", "#dtoverlay=vc4-kms-v3d");
        }
        if (contains(config, "[pi4]")) {
            replaceFirst(config, "[pi4]", "[pi4]\ndtoverlay=vc4-fkms-v3d");
        }
    }
}

void switchI2C(std::string& config, bool on) {
    const std::string value = on ? "on" : "off";
    setSwitch(config, "dtparam=i2c_arm", value);
    setSwitch(config, "dtparam=i2c1", value);
    if (!contains(config, "dtparam=i2c_arm=") && !contains(config, "dtparam=i2c1=")) {
        config += "\ndtparam=i2c_arm=" + value;
    }
}

void switchSPI(std::string& config, bool on) {
    removeAll(config, "dtparam=spi=on");
    removeAll(config, "dtparam=spi=off");
    config += std::string("\ndtparam=spi=") + (on ? "on" : "off");
}

// The serial console is taken off the port whatever the value, so the port is free for the
// user's device once it is enabled.
void switchUART(const configManager& store, std::string& config, bool on, int release) {
    const std::string cmdlinePath = bootFile(release, "cmdline.txt");
    std::string cmdline;
    try {
        cmdline = store.readFile(cmdlinePath);
    } catch (const rpi::FileException&) {
        rpi::exitWithMessage(kUartFailed, 1);
    }
    const std::string before = cmdline;
    removeAll(cmdline, "console=serial0,115200");
    if (cmdline != before) {
        try {
            store.writeFile(cmdlinePath, cmdline);
        } catch (const rpi::FileException&) {
            rpi::exitWithMessage(kUartFailed, 2);
        }
    }
    removeAll(config, "enable_uart=1");
    removeAll(config, "enable_uart=0");
    config += std::string("\nenable_uart=") + (on ? "1" : "0");
}

bool isKnownPeripheral(char letter) {
    return letter == 'c' || letter == 'i' || letter == 's' || letter == 'u';
}

}  // namespace

void configManager::configurePeripherals(std::unordered_map<char, bool> peripherals) const {
    // An unknown letter is refused before anything is written: otherwise the switches saved
    // before it would depend on the map's iteration order.
    for (const auto& entry : peripherals) {
        if (!isKnownPeripheral(entry.first)) {
            rpi::exitWithMessage("Unknown peripheral", 11);
        }
    }

    const shellCommand shell(true);
    const int release = std::stoi(shell.execute(rpi::osrelease::versionIdCommand()));
    const std::string configPath = bootFile(release, "config.txt");
    std::string config;
    try {
        config = readFile(configPath);
    } catch (const rpi::FileException&) {
        rpi::exitWithMessage(kReadFailed, 1);
    }

    for (const auto& [letter, on] : peripherals) {
        switch (letter) {
            case 'c':
                switchCamera(config, on, shell.isBullseyeOS());
                break;
            case 'i':
                switchI2C(config, on);
                break;
            case 's':
                switchSPI(config, on);
                break;
            case 'u':
                switchUART(*this, config, on, release);
                break;
        }
        removeEmptyLines(config);
        // Each switch is saved before the next is applied.
        try {
            writeFile(configPath, config);
        } catch (const rpi::FileException&) {
            rpi::exitWithMessage(kSaveFailed, 2);
        }
    }
}
