// Ending the agent from a thread other than main.
#include "agent/agentExit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

void endProcess(int status) {
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
