// The board software's release version and the compatibility rule for remote hosts.
#include "rpishared/zkversion.h"

#include <sstream>
#include <stdexcept>

#include "rpishared/zklogger.h"

namespace zkversion {

// The components come from the build's version macros. isCompatible compares against this vector.
std::vector<uint8_t> value = {ZK_VERSION_MAJOR, ZK_VERSION_MINOR, ZK_VERSION_PATCH};

std::string getString() {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // Each byte is widened to unsigned so it prints as a number rather than a character. For
        // example, {24,2,0} becomes "24.2.0".
        text += (i > 0 ? "." : "") + std::to_string(static_cast<unsigned>(value[i]));
    }
    return text;
}

std::vector<uint8_t> getVector(std::string text) {
    std::vector<uint8_t> components;
    std::istringstream fields(text);
    std::string field;
    while (components.size() < 3 && std::getline(fields, field, '.')) {
        try {
            components.push_back(static_cast<uint8_t>(std::stoi(field) & 0xff));
        } catch (const std::logic_error&) {  // invalid_argument or out_of_range
            // An empty or non-numeric field such as "ann" returns an empty vector. Each failure
            // also prints through a freshly constructed zklogger.
            zkdebug::print(zklogger(), "invalid version string - non numerical\n");
            return {};
        }
    }
    if (components.size() < 3) {
        zkdebug::print(zklogger(), "invalid version string\n");
        return {};
    }
    return components;
}

// The versions are compared component by component, and the first difference decides. With the
// board at 24.2.0, a peer of 24.1.9 is compatible and a peer of 24.3.0 is not. Equal versions are
// compatible, and a vector shorter than three gives false.
bool isCompatible(std::vector<uint8_t> peer) {
    if (peer.size() < 3 || value.size() < 3) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (value[i] != peer[i]) {
            return value[i] > peer[i];
        }
    }
    return true;
}

}  // namespace zkversion
