// The credential file of the device.
#include "vex/pubsub/DeviceIdPersistence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <boost/filesystem.hpp>

#include "fl/i18n/i18n.h"
#include "vex/pubsub/FileNotFoundException.h"
#include "zk/paths.h"

namespace vex {
namespace pubsub {
namespace {

// Test runs keep their credentials away from the system's.
bool isBatchTestRun() {
    try {
        return fl::i18n::getenv("IS_BAT") == u"YES";
    } catch (const std::exception&) {
        return false;  // a value that is not even text is certainly not "YES"
    }
}

}  // namespace

DeviceIdPersistence::DeviceIdPersistence() {
    if (isBatchTestRun()) {
        _directory = boost::filesystem::temp_directory_path().string() + "/zkTest";
        _filePath = _directory + "/test_pubsubcode.txt";
    } else {
        _directory = zk::systemPath("/etc/zk");
        _filePath = zk::systemPath("/etc/zk/pubsubcode.txt");
    }
}

DeviceIdPersistence::DeviceIdPersistence(std::string directory, std::string fileName)
    : _filePath(directory + "/" + fileName), _directory(std::move(directory)) {}

void DeviceIdPersistence::writeToFile(const std::string& text) {
    boost::system::error_code error;
    if (!boost::filesystem::is_directory(_directory, error)) {
        boost::filesystem::create_directory(_directory, error);
        if (error) {
            throw FileNotFoundException("Unable to Create the file or directory");
        }
    }
    // The key of the stored line comes from facts any local user can read, so the file itself
    // is kept to its owner.
    int fd = ::open(_filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw FileNotFoundException("Unable to Create the file or directory");
    }
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            throw FileNotFoundException("Unable to Create the file or directory");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        throw FileNotFoundException("Unable to Create the file or directory");
    }
}

std::string DeviceIdPersistence::readFromFile() {
    std::ifstream file(_filePath, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        throw FileNotFoundException("Unable to open the file in read mode");
    }
    std::string line;
    if (!std::getline(file, line) && file.bad()) {
        throw FileNotFoundException("Unable to read from the file");
    }
    return line;
}

}  // namespace pubsub
}  // namespace vex
