// The shell command lines that ask /etc/os-release which release the board runs.
#pragma once

#include <string>

namespace rpi::osrelease {

// Prints the number inside VERSION_ID="...", e.g. "12".
std::string versionIdCommand();

// Prints the line VERSION=..., which names the release, e.g. "12 (bookworm)".
std::string versionCommand();

}  // namespace rpi::osrelease
