// The two cloud service URLs: placed in "raspi.server" by the administrator, or built in.
#include <sstream>

#include "rpishared/configManager.h"

std::pair<std::string, std::string> configManager::readServerURLs() const {
    try {
        std::istringstream lines(readFile(filePath(_serverFile)));
        std::string pubsubURL;
        std::string loginURL;
        std::getline(lines, pubsubURL);
        std::getline(lines, loginURL);
        return {pubsubURL, loginURL};
    } catch (const std::exception&) {
        return {_defaultPubSubURL, _defaultLoginURL};
    }
}
