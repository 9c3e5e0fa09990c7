// Helpers of the process-level benchmarks.
#include "zkbench/bench_support.h"

#include <unistd.h>

#include <fstream>

namespace zkbench {

std::string binDirectory() {
    char path[4096];
    // readlink does not terminate what it writes, so one byte is held back for the terminator set
    // below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    path[n] = '\0';
    const std::string full(path);
    return full.substr(0, full.rfind('/'));
}

double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The VmRSS line gives kB after its label; stod skips the padding and stops at " kB",
            // so "VmRSS:   2048 kB" yields 2048 / 1024 = 2.0 MiB.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

}  // namespace zkbench
