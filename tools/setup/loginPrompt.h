// Asking the user for the user id and password of the login.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>

namespace zksetup {

// At a terminal: prompts on standard output and reads the password without echo. Otherwise: the
// user id is the first line of `in` and the password the second. Nothing when either is missing
// or the user id is empty. A trailing "\r" is dropped from both.
std::optional<std::pair<std::string, std::string>> askLogin(std::istream& in, bool terminal);

}  // namespace zksetup
