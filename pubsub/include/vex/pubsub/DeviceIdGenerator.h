// The identifier that binds stored credentials to this board: the serial number of
// /proc/cpuinfo written three times, or, on hardware without one, the network hardware addresses.
#pragma once

#include <string>

namespace vex {
namespace pubsub {

class DeviceIdGenerator {
public:
    // The trimmed value of the first line whose name starts with "Serial"; empty when the file or
    // the line is missing. Read afresh on every call.
    static std::string readSerialFromProcCpuInfo();

    std::string readDeviceId();
};

}  // namespace pubsub
}  // namespace vex
