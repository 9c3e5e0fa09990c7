// Ending the setup command's process with a message.
#include "processExit.h"

#include <cstdlib>
#include <iostream>

namespace rpi {

void exitWithMessage(const char* message, int status) {
    std::cout << message << std::endl;
    std::exit(status);
}

}  // namespace rpi
