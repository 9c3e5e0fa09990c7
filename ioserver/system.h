// Shell commands run by the IO server itself (the pigpio daemon and its command-line client).
#pragma once

#include "IO_types.h"

// Runs `cmd` through the shell, keeps at most bufSize - 1 bytes of its standard output in `buf`
// (always zero-terminated when bufSize > 0) and returns its exit status. A command ended by a
// signal returns 128 + the signal number, so it never passes for success; a shell that cannot be
// started returns errno (or -1 when errno says nothing).
int EXT_SYSTEM_popen(const char* cmd, char* buf, uint32_T bufSize);
