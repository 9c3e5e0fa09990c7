// The configuration store's object and its two file primitives, which report failures by
// exception to their direct callers.
#include <filesystem>
#include <fstream>

#include "fileRead.h"
#include "rpishared/configManager.h"
#include "zk/paths.h"

namespace fs = std::filesystem;

configManager::configManager(const std::string& directory)
    : _defaultPubSubURL("wss://pubsub.zemrak.com/websocket/agent"),
      _defaultLoginURL("https://login.zemrak.com/messages/json"),
      _credentialFile("pubsubcode"),
      _serverFile("raspi.server"),
      _settingsFile("raspi.config"),
      _directory(directory) {}

configManager::~configManager() = default;

std::string configManager::filePath(const std::string& fileName) const {
    return zk::systemPath(_directory + "/" + fileName);
}

std::string configManager::readFile(std::string path) const {
    std::string content;
    switch (rpi::readWholeFile(path, content)) {
        case rpi::FileReadResult::NotFound:
            throw rpi::FileNotFoundException(path);
        case rpi::FileReadResult::Unreadable:
            throw rpi::FileReadException(path);
        case rpi::FileReadResult::Read:
            break;
    }
    return content;
}

void configManager::writeFile(std::string path, std::string content) const {
    const auto separator = path.find_last_of('/');
    if (separator != std::string::npos && separator > 0) {
        const fs::path parent = path.substr(0, separator);
        std::error_code error;
        if (!fs::is_directory(parent, error)) {
            fs::create_directories(parent, error);
            if (error) {
                throw rpi::DirectoryException(parent.string());
            }
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        throw rpi::FileOpenException(path, "write");
    }
    // Streams report a full disk or an I/O error by their state, not by throwing: check it, so a
    // failed save is never reported as saved.
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (out.fail()) {
        throw rpi::FileWriteException(path);
    }
}
