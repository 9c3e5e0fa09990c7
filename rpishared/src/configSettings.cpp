// Settings: lines of key=value in "raspi.config".
#include <stdexcept>
#include <vector>

#include "fileRead.h"
#include "processExit.h"
#include "rpishared/configManager.h"

namespace {

// A value runs to the end of its line; a line ends at "\n" or "\r", so a file edited with CRLF
// line ends still reads its values without the "\r".
size_t lineEnd(const std::string& text, size_t from) {
    const size_t end = text.find_first_of("\r\n", from);
    return end == std::string::npos ? text.size() : end;
}

// Where the entries of `key` lie: the offset of each line that starts with key + "=". A key is
// matched as literal text and only at the start of a line, so the tail of a longer key never
// counts as the key.
std::vector<size_t> entriesOf(const std::string& text, const std::string& key) {
    std::vector<size_t> entries;
    const std::string prefix = key + "=";
    for (size_t line = 0; line <= text.size();) {
        if (text.compare(line, prefix.size(), prefix) == 0) {
            entries.push_back(line);
        }
        const size_t end = lineEnd(text, line);
        if (end == text.size()) {
            break;
        }
        line = end + 1;
    }
    return entries;
}

bool holdsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

std::string configManager::readConfig(std::string key) const {
    if (holdsLineBreak(key)) {
        return "";
    }
    // A missing or unreadable file reads as no settings at all. This runs for every diagnostic
    // message, so it reads without throwing.
    std::string content;
    if (rpi::readWholeFile(filePath(_settingsFile), content) != rpi::FileReadResult::Read) {
        content.clear();
    }
    const auto entries = entriesOf(content, key);
    if (entries.empty()) {
        return "";
    }
    const size_t valueBegin = entries.front() + key.size() + 1;
    return content.substr(valueBegin, lineEnd(content, valueBegin) - valueBegin);
}

void configManager::writeConfig(std::string key, std::string value) const {
    if (key.empty() || key.find('=') != std::string::npos || holdsLineBreak(key) ||
        holdsLineBreak(value)) {
        throw std::invalid_argument(
            "a setting's key must be a non-empty word without '=' and "
            "its value a single line");
    }
    const std::string path = filePath(_settingsFile);
    std::string content;
    try {
        content = readFile(path);
    } catch (const rpi::FileNotFoundException&) {
        content.clear();
    } catch (const rpi::FileException&) {
        rpi::exitWithMessage(
            "Unable to save configuration. Make sure you run 'zemrak-rpi-setup' with sudo "
            "privilege.",
            2);
    }

    const std::string entry = key + "=" + value;
    const auto entries = entriesOf(content, key);
    if (entries.empty()) {
        content += "\n" + entry + "\n";
    } else {
        // Rebuild back to front so the offsets of earlier entries stay valid.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            content.replace(*it, lineEnd(content, *it) - *it, entry);
        }
    }

    try {
        writeFile(path, content);
    } catch (const rpi::FileException&) {
        rpi::exitWithMessage(
            "Unable to update configuration. Make sure you run 'zemrak-rpi-setup' with sudo "
            "privilege.",
            2);
    }
}
