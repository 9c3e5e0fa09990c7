// Messages of the configuration file failures, worded as the setup command shows them.
#include "rpishared/fileExceptions.h"

namespace rpi {

// Gives messages such as "Cannot find file /x".
FileNotFoundException::FileNotFoundException(const std::string& path)
    : FileException("Cannot find file " + path) {}

// writeSecretFile passes "write", giving "Cannot open file /x in mode write".
FileOpenException::FileOpenException(const std::string& path, const std::string& mode)
    : FileException("Cannot open file " + path + " in mode " + mode) {}

FileReadException::FileReadException(const std::string& path)
    : FileException("Cannot read from file " + path) {}

FileWriteException::FileWriteException(const std::string& path)
    : FileException("Cannot write to file " + path) {}

DirectoryException::DirectoryException(const std::string& directory)
    : FileException("Cannot create directory " + directory) {}

// Derives from std::runtime_error, not from FileException, so handlers that catch
// rpi::FileException do not catch it.
CredentialException::CredentialException(const std::string& message)
    : std::runtime_error(message) {}

}  // namespace rpi
