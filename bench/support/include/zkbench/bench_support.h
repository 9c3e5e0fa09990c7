// Helpers of the process-level benchmarks.
#pragma once

#include <sys/types.h>

#include <string>

namespace zkbench {

// The folder of the running benchmark, where the build also put the programs it starts.
std::string binDirectory();

// Resident memory of a process in MiB (VmRSS), or -1 when it cannot be read.
double residentMiB(pid_t pid);

}  // namespace zkbench
