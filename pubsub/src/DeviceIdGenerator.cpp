// The device identifier from the serial number, or from the hardware addresses without one.
#include "vex/pubsub/DeviceIdGenerator.h"

#include <fstream>

#include <boost/algorithm/string/trim.hpp>

#include "vex/pubsub/DeviceIdMacAddress.h"
#include "zk/paths.h"

namespace vex {
namespace pubsub {

// Returns the trimmed text after the colon on the first line that starts with "Serial"; for
// example, "Serial : ab12" gives "ab12". If the file cannot be opened or no such line exists, the
// result is empty.
std::string DeviceIdGenerator::readSerialFromProcCpuInfo() {
    std::ifstream cpuinfo(zk::systemPath("/proc/cpuinfo"));
    if (!cpuinfo.is_open()) {
        return "";
    }
    std::string line;
    while (std::getline(cpuinfo, line)) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // The prefix test also accepts longer keys that begin with "Serial". colon >= 6 rules out
        // lines whose colon falls inside those six characters.
        if (colon >= 6 && line.compare(0, 6, "Serial") == 0) {
            std::string value = line.substr(colon + 1);
            boost::algorithm::trim(value);
            return value;
        }
    }
    return "";
}

// A found serial is repeated three times, so "ab12" gives "ab12ab12ab12". Without one, the id is
// built from the hardware addresses and may be empty.
std::string DeviceIdGenerator::readDeviceId() {
    std::string serial = readSerialFromProcCpuInfo();
    if (!serial.empty()) {
        return serial + serial + serial;
    }
    return DeviceIdMacAddress().readDeviceId();
}

}  // namespace pubsub
}  // namespace vex
