// Release queries on /etc/os-release, relocated under $ZK_SYSROOT like every system path.
#include "osRelease.h"

#include "zk/paths.h"

namespace rpi::osrelease {

namespace {

// The file's path as one shell word. Plain paths stay as they are; anything else is put in single
// quotes, so a sysroot with blanks or quotes in its name cannot change the command line.
std::string osReleaseWord() {
    const std::string path = zk::systemPath("/etc/os-release");
    if (path.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-") ==
        std::string::npos) {
        return path;
    }
    std::string quoted = "'";
    for (char c : path) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace

std::string versionIdCommand() {
    return "cat " + osReleaseWord() + " | grep 'VERSION_ID=' | cut -d '\"' -f2";
}

std::string versionCommand() {
    return "cat " + osReleaseWord() + " | grep VERSION=";
}

}  // namespace rpi::osrelease
