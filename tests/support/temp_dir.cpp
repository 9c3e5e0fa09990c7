// Temporary directories for tests.
#include "zktest/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zktest {

// mkdtemp fills in the XXXXXX and creates the directory; failure throws, so a constructed TempDir
// always has a real path.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zktest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    _path = pattern;
}

// Removal errors go into the error_code so the destructor never throws.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

std::string TempDir::file(const std::string& relative) const { return _path + "/" + relative; }

// Truncates an existing file and returns its full path; for a plain name the parent is path()
// itself, which already exists and is left as it is.
std::string TempDir::write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path target = file(relative);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
    return target.string();
}

}  // namespace zktest
