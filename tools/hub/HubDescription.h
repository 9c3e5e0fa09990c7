// DIR/hub.json: where a started hub can be reached, written once every service listens. Scripts
// and tests wait for it (or for the same JSON on the hub's standard output) before connecting.
#pragma once

#include <string>

namespace zkhub {

struct HubEndpoints {
    std::string wsUrl;  // empty while the hub serves no WebSocket
    std::string loginUrl;
    std::string driveUrl;  // empty while the hub serves no drive
    std::string caPath;
};

// One line of compact JSON with the keys "ca", "drive_url", "login_url" and "ws_url".
std::string describeHub(const HubEndpoints& endpoints);

// Writes the description to DIR/hub.json through a temporary file and a rename, so a reader
// never sees half of it. Returns the text written.
std::string writeHubDescription(const std::string& directory, const HubEndpoints& endpoints);

}  // namespace zkhub
