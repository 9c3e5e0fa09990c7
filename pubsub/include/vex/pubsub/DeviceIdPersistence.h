// Where the board's encrypted user credentials live, and the one line that is written and read
// there. Default: /etc/zk/pubsubcode.txt; with IS_BAT=YES a file in the temporary directory.
#pragma once

#include <string>

namespace vex {
namespace pubsub {

class DeviceIdPersistence {
public:
    DeviceIdPersistence();
    DeviceIdPersistence(std::string directory, std::string fileName);

    // Creates the directory (one level) if needed and replaces the file with `text`, readable
    // and writable by its owner only.
    // Throws FileNotFoundException "Unable to Create the file or directory".
    void writeToFile(const std::string& text);

    // The first line, without its line break. Throws FileNotFoundException.
    std::string readFromFile();

    const std::string& getFilePath() const { return _filePath; }
    const std::string& getDirectory() const { return _directory; }

private:
    std::string _filePath;
    std::string _directory;
};

}  // namespace pubsub
}  // namespace vex
