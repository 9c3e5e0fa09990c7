// Reading a whole file without exceptions, for the reads that treat a missing file as empty and
// run for every diagnostic message.
#pragma once

#include <string>

namespace rpi {

enum class FileReadResult { Read, NotFound, Unreadable };

// Reads the whole file at `path` into `content`. NotFound: it cannot be opened for reading;
// Unreadable: it opened but reading failed (a directory, an I/O error).
FileReadResult readWholeFile(const std::string& path, std::string& content);

}  // namespace rpi
