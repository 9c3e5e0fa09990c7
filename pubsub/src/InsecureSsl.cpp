// Reads ALLOW_INSECURE_SSL_CONNECTION once; "true", "01" or an empty value keep checks on.
#include "InsecureSsl.h"

#include <cstdlib>
#include <cstring>

namespace vex {
namespace pubsub {

bool insecureSslSwitchValue(const char* value) {
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool insecureSslConnectionAllowed() {
    static const bool allowed = insecureSslSwitchValue(std::getenv("ALLOW_INSECURE_SSL_CONNECTION"));
    return allowed;
}

}  // namespace pubsub
}  // namespace vex
