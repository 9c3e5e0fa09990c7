// The ZK_SYSROOT path helper.
#include "zk/paths.h"

#include <cstdlib>

namespace zk {

std::string systemPath(const std::string& absolutePath) {
    const char* root = std::getenv(kSysrootVariable);
    if (root == nullptr || *root == '\0') {
        return absolutePath;
    }
    std::string prefixed(root);
    // Every trailing slash is dropped: root "/tmp/root//" with "/etc/opt/zk" gives
    // "/tmp/root/etc/opt/zk".
    while (!prefixed.empty() && prefixed.back() == '/') {
        prefixed.pop_back();
    }
    // A relative path still gets one separator ("/r" and "a" give "/r/a"); an empty path gives the
    // bare root.
    if (!absolutePath.empty() && absolutePath.front() != '/') {
        prefixed.push_back('/');
    }
    return prefixed + absolutePath;
}

}  // namespace zk
