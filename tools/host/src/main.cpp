// zkhost: the remote host's side of a board as a command line (see --help).
#include <unistd.h>

#include <fstream>
#include <iostream>

#include "zk/host/HostCommands.h"

extern char** environ;

namespace {

// Builds a name-to-value map from the process environment. Each entry is split at its first '=',
// so "A=b=c" gives A with the value "b=c". Entries without '=' are skipped, and for a repeated
// name emplace keeps the first value seen.
std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return variables;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zk::host;
    try {
        // The program name is dropped, and only the words after it are parsed.
        const HostOptions options =
            parseHostOptions(std::vector<std::string>(argv + 1, argv + argc), environment());
        if (options.help) {
            std::cout << hostUsage();
            return 0;
        }
        HostCommands commands(options, std::cout);
        // The modes are tried in order: help, then a single command, then a script file, then
        // standard input.
        if (!options.command.empty()) {
            commands.run(options.command);
            return 0;
        }
        if (!options.scriptFile.empty()) {
            std::ifstream script(options.scriptFile);
            if (!script) {
                throw HostError(Failure::Usage, "cannot read the script " + options.scriptFile);
            }
            // A script file is never treated as interactive. Standard input counts as interactive
            // only when it is a terminal.
            return commands.runScript(script, std::cerr, false);
        }
        return commands.runScript(std::cin, std::cerr, isatty(STDIN_FILENO) != 0);
    } catch (const HostError& e) {
        // Standard output is flushed first, so normal output already written appears before the
        // error line on standard error.
        std::cout.flush();
        std::cerr << "zkhost: " << e.what() << std::endl;
        return e.exitStatus();
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "zkhost: unexpected failure: " << e.what() << std::endl;
        return 1;
    }
}
