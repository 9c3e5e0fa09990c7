// The one switch that turns off server certificate checks: ALLOW_INSECURE_SSL_CONNECTION set to
// exactly "1". Read once per process; later changes of the environment are not seen.
#pragma once

namespace vex {
namespace pubsub {

bool insecureSslConnectionAllowed();

// The rule itself, for a value read elsewhere: only "1" switches checks off.
bool insecureSslSwitchValue(const char* value);

}  // namespace pubsub
}  // namespace vex
