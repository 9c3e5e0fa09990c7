// Shell commands through popen.
#include "system.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

int EXT_SYSTEM_popen(const char* cmd, char* buf, uint32_T bufSize) {
    if (buf != nullptr && bufSize > 0) {
        buf[0] = '\0';
    }
    errno = 0;
    FILE* pipe = popen(cmd, "r");
    if (pipe == nullptr) {
        return errno != 0 ? errno : -1;
    }
    uint32_T kept = 0;
    char chunk[256];
    size_t n = 0;
    // Reading on to the end even when buf is full: a command blocked on a full pipe would
    // otherwise never exit and pclose would wait for ever.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        for (size_t i = 0; i < n && buf != nullptr && kept + 1 < bufSize; ++i) {
            buf[kept++] = chunk[i];
        }
    }
    if (buf != nullptr && bufSize > 0) {
        buf[kept] = '\0';
    }
    const int status = pclose(pipe);
    if (status == -1) {
        return errno != 0 ? errno : -1;
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return (status >> 8) & 0xFF;
}
