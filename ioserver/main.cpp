// zkioserver <SERVER PORT>: serves the board's hardware to one client over nanomsg on loopback.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "IO_server.h"
#include "sharedServer.h"

namespace {

// A port is a decimal number from 1 to 65535; anything else would bind an address nobody asked for.
bool parsePort(const char* text, int* port) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > 65535) {
        return false;
    }
    *port = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "Usage:  %s <SERVER PORT>\n", argv[0]);
        return 1;
    }
    int port = 0;
    if (!parsePort(argv[1], &port)) {
        fprintf(stderr, "Invalid port: %s\n", argv[1]);
        fprintf(stderr, "Usage:  %s <SERVER PORT>\n", argv[0]);
        return 1;
    }
    args = static_cast<ARGS_t*>(malloc(sizeof(ARGS_t)));
    if (args == nullptr) {
        fprintf(stderr, "Not enough memory\n");
        return 1;
    }
    args->sock = -1;
    args->port = port;

    ioServerInit();
    for (;;) {
        server(PayloadBufferRxBackground, PayloadBufferTxBackground, 1);
    }
}
