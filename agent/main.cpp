// zkpubsubclient: the cloud agent. Takes no arguments; see agentSession.h for its life and its
// exit statuses.
#include <cstdio>
#include <iostream>

#include "agent/agentExit.h"
#include "agent/agentSession.h"

int main() {
    // Under a service manager standard output is a pipe to the journal: every line must reach
    // it as it is written, not when a buffer fills.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return runAgent();
    } catch (const agentExit& exit) {
        return exit.status();
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "zkpubsubclient: cannot start: " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cout.flush();
        std::cerr << "zkpubsubclient: cannot start: unknown error" << std::endl;
        return 1;
    }
}
