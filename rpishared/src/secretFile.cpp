// Owner-only files replaced atomically.
#include "secretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "rpishared/fileExceptions.h"

namespace rpi {
namespace {

// Closes the descriptor and removes the half-written file unless released.
class pendingFile {
public:
    pendingFile(int descriptor, std::string path) : _fd(descriptor), _path(std::move(path)) {}
    // If the file was never closed or kept, this closes the descriptor and deletes the temporary
    // file, so any throw leaves no partly written file behind.
    ~pendingFile() {
        if (_fd >= 0) {
            ::close(_fd);
        }
        if (!_path.empty()) {
            ::unlink(_path.c_str());
        }
    }
    pendingFile(const pendingFile&) = delete;
    pendingFile& operator=(const pendingFile&) = delete;

    int fd() const { return _fd; }
    // Sets _fd to -1 even when close fails, so the destructor never closes the descriptor a second
    // time.
    bool close() {
        const int result = ::close(_fd);
        _fd = -1;
        return result == 0;
    }
    // Called after the rename; the temporary name no longer exists, and clearing it stops the
    // destructor from unlinking.
    void keep() { _path.clear(); }

private:
    int _fd;
    std::string _path;
};

// Loops because a single write may write only part of the data. An interrupted write is retried;
// any other error returns false.
bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// For example, "cred" becomes "cred.tmp1234567". If that name is already taken, the O_EXCL open
// fails and FileOpenException is thrown.
std::string temporaryName(const std::string& path) {
    std::random_device random;
    return path + ".tmp" + std::to_string(random());
}

}  // namespace

void writeSecretFile(const std::string& path, const std::string& content) {
    const auto separator = path.find_last_of('/');
    // Skips the parent check when there is no slash, as in "cred", or when the path sits at the
    // root, as in "/cred".
    if (separator != std::string::npos && separator > 0) {
        const std::filesystem::path parent = path.substr(0, separator);
        std::error_code error;
        if (!std::filesystem::is_directory(parent, error)) {
            std::filesystem::create_directories(parent, error);
            if (error) {
                throw DirectoryException(parent.string());
            }
        }
    }
    const std::string temporary = temporaryName(path);
    // O_EXCL: a file planted under the temporary name (or a link there) is never written through.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw FileOpenException(path, "write");
    }
    pendingFile pending(fd, temporary);
    // The umask can only narrow 0600; make it exactly 0600 whatever it was.
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, content) || ::fsync(fd) != 0 || !pending.close()) {
        throw FileWriteException(path);
    }
    // On failure the pendingFile destructor deletes the temporary file, and the old file stays
    // untouched.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        throw FileWriteException(path);
    }
    pending.keep();
}

}  // namespace rpi
