// Environment variables set for one test and put back afterwards, so cases stay independent when
// several run in one process.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace zktest {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    // Puts every touched variable back to the value it had before this object first changed it, or
    // removes it when it did not exist then.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : _saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

private:
    // Records a name only on its first change, so repeated set or unset calls still restore the
    // original value.
    void remember(const std::string& name) {
        if (_saved.count(name) == 0) {
            const char* value = std::getenv(name.c_str());
            // nullopt marks a variable that was absent, which the destructor removes instead of
            // setting to an empty string.
            _saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    std::map<std::string, std::optional<std::string>> _saved;
};

}  // namespace zktest
