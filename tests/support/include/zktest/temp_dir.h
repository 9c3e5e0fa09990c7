// A temporary directory removed with everything in it when the object goes.
#pragma once

#include <string>

namespace zktest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;
    // Writes `content` to path()/relative, creating parent directories.
    std::string write(const std::string& relative, const std::string& content) const;

private:
    std::string _path;
};

}  // namespace zktest
