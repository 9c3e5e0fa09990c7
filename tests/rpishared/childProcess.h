// Runs a piece of test code in a forked child, for the operations that end the process.
#pragma once

#include <functional>
#include <string>

namespace zktest {

struct ChildResult {
    int status;          // exit status, or -1 when a signal ended the child
    std::string output;  // what the child wrote to standard output
};

// The status a child reports when `body` returned instead of ending the process.
inline constexpr int kReturned = 99;

ChildResult runInChild(const std::function<void()>& body);

}  // namespace zktest
