// The device identifier of boards without a serial number: the hardware addresses of the network
// interfaces that have an IPv4 address, in the kernel's order, loopback included.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vex {
namespace pubsub {

class DeviceIdMacAddress {
public:
    using HardwareAddress = std::array<unsigned char, 6>;

    // Each byte in decimal followed by one blank; empty when the interfaces cannot be listed.
    std::string readDeviceId();

    std::string convertUintArrayToString(const HardwareAddress& address);
    std::string convertUintVectorToString(const std::vector<HardwareAddress>& addresses);
    void printMacAddress(const std::vector<HardwareAddress>& addresses);

    // The addresses as the kernel lists them now.
    static std::vector<HardwareAddress> readHardwareAddresses();
};

}  // namespace pubsub
}  // namespace vex
