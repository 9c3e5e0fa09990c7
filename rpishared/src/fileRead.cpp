// Whole-file reads on plain file descriptors.
#include "fileRead.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace rpi {

FileReadResult readWholeFile(const std::string& path, std::string& content) {
    // Cleared first, so on NotFound the content is empty; on Unreadable it keeps whatever was read
    // before the failure.
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return FileReadResult::NotFound;
    }
    char chunk[4096];
    for (;;) {
        // A read interrupted by a signal (EINTR) is retried. A return of 0 means end of file.
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            content.append(chunk, static_cast<size_t>(got));
        } else if (got == 0) {
            ::close(fd);
            return FileReadResult::Read;
        } else if (errno != EINTR) {
            ::close(fd);
            return FileReadResult::Unreadable;
        }
    }
}

}  // namespace rpi
