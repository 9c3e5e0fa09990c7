// Failures of the configuration files. Each carries its whole message in what(), so a caller can
// print it as it is.
#pragma once

#include <stdexcept>
#include <string>

namespace rpi {

// Base of every failure to find, open, read, write or place a configuration file.
class FileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Cannot find file <path>": the file is missing or cannot be opened for reading.
class FileNotFoundException : public FileException {
public:
    explicit FileNotFoundException(const std::string& path);
};

// "Cannot open file <path> in mode <mode>".
class FileOpenException : public FileException {
public:
    FileOpenException(const std::string& path, const std::string& mode);
};

// "Cannot read from file <path>": opened, but its content could not be read (a directory, say).
class FileReadException : public FileException {
public:
    explicit FileReadException(const std::string& path);
};

// "Cannot write to file <path>".
class FileWriteException : public FileException {
public:
    explicit FileWriteException(const std::string& path);
};

// "Cannot create directory <path>".
class DirectoryException : public FileException {
public:
    explicit DirectoryException(const std::string& directory);
};

// "invalid credentials\n": the saved token text is malformed.
class CredentialException : public std::runtime_error {
public:
    explicit CredentialException(const std::string& message = "invalid credentials\n");
};

}  // namespace rpi
