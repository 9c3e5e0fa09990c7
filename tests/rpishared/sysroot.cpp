// The temporary system tree of the configuration library's tests.
#include "sysroot.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "zk/paths.h"

namespace fs = std::filesystem;

namespace zktest {

// mkdtemp replaces the trailing XXXXXX in place and creates the directory, so pattern holds the
// real root afterwards; a failure throws before the sysroot variable is touched.
Sysroot::Sysroot() {
    std::string pattern = (fs::temp_directory_path() / "zk-rpishared-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    _root = pattern;
    // The last argument overwrites any value already set, so the newest Sysroot decides where
    // system paths land while it lives.
    setenv(zk::kSysrootVariable, _root.c_str(), 1);
}

Sysroot::~Sysroot() {
    // The variable is removed outright rather than restored, and only then is the tree deleted.
    unsetenv(zk::kSysrootVariable);
    // The error_code overload of remove_all keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(_root, ignored);
}

// Plain concatenation with no separator added, so `path` must start with "/":
// "/etc/opt/zk/raspi.config" becomes "<root>/etc/opt/zk/raspi.config".
std::string Sysroot::real(const std::string& path) const {
    return _root + path;
}

void Sysroot::write(const std::string& path, const std::string& content) const {
    fs::create_directories(fs::path(real(path)).parent_path());
    std::ofstream(real(path), std::ios::binary) << content;
}

std::string Sysroot::read(const std::string& path) const {
    std::ifstream in(real(path), std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void Sysroot::makeDirectory(const std::string& path) const {
    fs::create_directories(real(path));
}

}  // namespace zktest
