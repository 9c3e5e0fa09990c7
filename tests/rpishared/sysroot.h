// A temporary system tree for one test: ZK_SYSROOT points at it while the object lives, so the
// library's system paths ("/etc/opt/zk", "/proc/cpuinfo", "/boot/...") land inside it.
#pragma once

#include <string>

namespace zktest {

class Sysroot {
public:
    Sysroot();
    ~Sysroot();
    Sysroot(const Sysroot&) = delete;
    Sysroot& operator=(const Sysroot&) = delete;

    // The real path of the system path `path` ("/etc/opt/zk/raspi.config").
    std::string real(const std::string& path) const;

    // Writes `content` to the system path `path`, creating its directories.
    void write(const std::string& path, const std::string& content) const;

    // The content of the system path `path`; "<missing>" when it cannot be read.
    std::string read(const std::string& path) const;

    // Makes an empty directory at the system path `path`.
    void makeDirectory(const std::string& path) const;

private:
    std::string _root;
};

}  // namespace zktest
