// The availability code a board reports to remote hosts looking for it.
#pragma once

#include <chrono>
#include <string>

// "3": the host's version is newer than this board's software; "4": the saved token expires
// within 337 hours (or has expired); "2": a remote host holds the IO connection open; "1": the
// board is free. "" when `hostVersion` is not a version (nothing is then answered to discovery).
std::string discoveryStatus(const std::string& hostVersion,
                            std::chrono::system_clock::time_point sessionExpiry, bool ioOpen);
