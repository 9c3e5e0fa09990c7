// Writing a file that holds a secret: readable and writable by its owner only from the moment it
// exists, and replaced whole, so a reader sees the old content or the new, never a part.
#pragma once

#include <string>

namespace rpi {

// Replaces the file at `path` with `content`, mode 0600, creating missing parent directories.
// The content goes to a new file beside it, created with mode 0600, which is then renamed over
// the old one. Throws rpi::DirectoryException, rpi::FileOpenException ("write") or
// rpi::FileWriteException; on failure the old file is left as it was.
void writeSecretFile(const std::string& path, const std::string& content);

}  // namespace rpi
