// Where the system's absolute paths really are. Every absolute path the code opens ("/etc/opt/zk",
// "/proc/cpuinfo", "/dev/i2c-1", ...) goes through systemPath(), so tests and off-board runs can
// point the whole tree at a directory of their own with the environment variable ZK_SYSROOT.
#pragma once

#include <string>

namespace zk {

// The name of the environment variable that relocates every system path.
inline constexpr const char* kSysrootVariable = "ZK_SYSROOT";

// Returns `absolutePath` prefixed with $ZK_SYSROOT when that variable is set and not empty, and
// `absolutePath` unchanged otherwise. The variable is read on every call, so a test may change it
// between calls. A trailing '/' of the sysroot is not doubled.
std::string systemPath(const std::string& absolutePath);

}  // namespace zk
