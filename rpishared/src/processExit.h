// How the operations meant for the setup command give up: a message for the user on standard
// output, then the process ends with the status the setup command documents.
#pragma once

namespace rpi {

// Writes `message` and a newline to standard output, flushes it and ends the process.
[[noreturn]] void exitWithMessage(const char* message, int status);

}  // namespace rpi
