// The availability code of discovery answers and of request 04.
#include "agent/discoveryStatus.h"

#include "rpishared/zklogger.h"
#include "rpishared/zkversion.h"

namespace {

// A token that runs out within two weeks and a day must be renewed before a host relies on the
// board for a long session.
constexpr std::chrono::seconds kExpiryWarning(1213200);

}  // namespace

std::string discoveryStatus(const std::string& hostVersion,
                            std::chrono::system_clock::time_point sessionExpiry, bool ioOpen) {
    const auto version = zkversion::getVector(hostVersion);
    if (version.empty()) {
        zkdebug::print(zklogger(), "invalid discovery request\n");
        return "";
    }
    if (!zkversion::isCompatible(version)) {
        return "3";
    }
    if (sessionExpiry - std::chrono::system_clock::now() < kExpiryWarning) {
        return "4";
    }
    return ioOpen ? "2" : "1";
}
