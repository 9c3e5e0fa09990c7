// The board's serial number, as the kernel reports it in /proc/cpuinfo.
#include <cctype>
#include <fstream>

#include "rpishared/configManager.h"
#include "zk/paths.h"

namespace {

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

std::string configManager::readSerialNumber() const {
    std::ifstream cpuinfo(zk::systemPath("/proc/cpuinfo"));
    if (!cpuinfo) {
        return "";
    }
    std::string line;
    while (std::getline(cpuinfo, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // The kernel pads the field name with tabs: "Serial\t\t: 00000000abcd1234".
        if (colon >= 6 && line.compare(0, 6, "Serial") == 0) {
            return trimmed(line.substr(colon + 1));
        }
    }
    return "";
}
