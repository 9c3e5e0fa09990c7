// The board software's release version, and the check that a remote host's version can be served.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zkversion {

// Major, minor and patch of this release.
extern std::vector<uint8_t> value;

// The release as text, e.g. "24.2.0".
std::string getString();

// The first three dot-separated numbers of `text`, each kept to its low 8 bits ("300" gives 44);
// further fields are ignored. An empty vector (and a diagnostic line) when `text` has fewer than
// three fields or a field without a number.
std::vector<uint8_t> getVector(std::string text);

// Whether this board's release is the same as or newer than `peer`, compared component by
// component. A peer without three components is never compatible.
bool isCompatible(std::vector<uint8_t> peer);

}  // namespace zkversion
