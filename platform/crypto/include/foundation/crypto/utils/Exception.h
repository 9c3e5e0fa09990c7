// The one failure type of the crypto component; callers also raise it for their own encoding
// errors.
#pragma once

#include <stdexcept>
#include <string>

namespace foundation {
namespace crypto {
namespace utils {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace utils
}  // namespace crypto
}  // namespace foundation
