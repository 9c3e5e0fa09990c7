// Writing DIR/hub.json.
#include "HubDescription.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <Poco/JSON/Object.h>

namespace zkhub {

// An empty ws or drive URL is still written, as an empty string.
std::string describeHub(const HubEndpoints& endpoints) {
    Poco::JSON::Object description;
    description.set("ws_url", endpoints.wsUrl);
    description.set("login_url", endpoints.loginUrl);
    description.set("drive_url", endpoints.driveUrl);
    description.set("ca", endpoints.caPath);
    std::ostringstream out;
    description.stringify(out);
    return out.str();
}

// The temporary file sits next to hub.json, so the rename stays within one directory. The file
// ends with a newline, which the returned text lacks.
std::string writeHubDescription(const std::string& directory, const HubEndpoints& endpoints) {
    std::string text = describeHub(endpoints);
    std::string path = directory + "/hub.json";
    std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << text << '\n';
        file.close();
        // Checked after close, so an error while flushing also counts as a failed write.
        if (file.fail()) {
            throw std::runtime_error("cannot write " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
    return text;
}

}  // namespace zkhub
