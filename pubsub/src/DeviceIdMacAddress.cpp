// Hardware addresses of the network interfaces, from the kernel's interface list.
#include "vex/pubsub/DeviceIdMacAddress.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

namespace vex {
namespace pubsub {
namespace {

// The buffer for the kernel's interface list; interfaces that do not fit in it are not returned.
constexpr std::size_t kInterfaceListBytes = 2048;

// Closes the descriptor on every return path. fd is negative if the socket could not be created.
struct Socket {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

// Lists the interfaces, keeps the IPv4 records, and asks for each one's hardware address by name.
// Interfaces whose query fails are skipped. If the socket or the listing fails, the result is
// empty.
std::vector<DeviceIdMacAddress::HardwareAddress> DeviceIdMacAddress::readHardwareAddresses() {
    std::vector<HardwareAddress> addresses;
    Socket socket;
    if (socket.fd < 0) {
        return addresses;
    }
    // Aligned so the buffer can be read as an array of ifreq records.
    alignas(struct ifreq) char buffer[kInterfaceListBytes];
    struct ifconf list {};
    list.ifc_len = sizeof(buffer);
    list.ifc_buf = buffer;
    if (::ioctl(socket.fd, SIOCGIFCONF, &list) != 0) {
        return addresses;
    }
    // After the call, ifc_len holds the bytes actually filled, so the quotient is the number of
    // complete records.
    std::size_t count = static_cast<std::size_t>(list.ifc_len) / sizeof(struct ifreq);
    for (std::size_t i = 0; i < count; ++i) {
        const struct ifreq& record = list.ifc_req[i];
        if (record.ifr_addr.sa_family != AF_INET) {
            continue;
        }
        struct ifreq request {};
        // Both name fields are IFNAMSIZ bytes; the last byte of the zeroed request stays the end.
        std::memcpy(request.ifr_name, record.ifr_name, IFNAMSIZ - 1);
        if (::ioctl(socket.fd, SIOCGIFHWADDR, &request) == 0) {
            HardwareAddress address;
            std::memcpy(address.data(), request.ifr_hwaddr.sa_data, address.size());
            addresses.push_back(address);
        }
    }
    return addresses;
}

std::string DeviceIdMacAddress::readDeviceId() {
    return convertUintVectorToString(readHardwareAddresses());
}

// Writes each byte in decimal followed by a space, so the bytes 0, 26, 255 give "0 26 255 ",
// trailing space included.
std::string DeviceIdMacAddress::convertUintArrayToString(const HardwareAddress& address) {
    std::string text;
    for (unsigned char byte : address) {
        text += std::to_string(static_cast<unsigned>(byte));
        text += ' ';
    }
    return text;
}

// Concatenates the addresses in list order; an empty list gives an empty string.
std::string DeviceIdMacAddress::convertUintVectorToString(
    const std::vector<HardwareAddress>& addresses) {
    std::string text;
    for (const HardwareAddress& address : addresses) {
        text += convertUintArrayToString(address);
    }
    return text;
}

void DeviceIdMacAddress::printMacAddress(const std::vector<HardwareAddress>& addresses) {
    std::cout << convertUintVectorToString(addresses) << std::endl;
}

}  // namespace pubsub
}  // namespace vex
