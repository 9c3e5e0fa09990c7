// The shell-command allow-list and runner used for the remote host's shell requests.
#include "rpishared/shellCommand.h"

#include <cctype>
#include <string>

#include "childShell.h"
#include "osRelease.h"
#include "rpishared/zklogger.h"
#include "shellSyntax.h"

using rpi::shellsyntax::Token;
using rpi::shellsyntax::TokenKind;

namespace {

const char* const kExitCodeMarker = "ZKSSHEXITCODE";

// A command name the shell takes as it is written: no quotes, escapes, expansions, globs, paths or
// assignments, so the name judged is the name run.
bool isPlainWord(const std::string& word) {
    for (char c : word) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' &&
            c != '+') {
            return false;
        }
    }
    return !word.empty();
}

std::string textOf(const std::string& line, const Token& token) {
    return line.substr(token.begin, token.end - token.begin);
}

// Judges the simple command made of tokens [first, last) of `line`.
bool isSimpleCommandAllowed(const std::string& line, const std::vector<Token>& tokens, size_t first,
                            size_t last, const std::vector<std::string>& allowed) {
    if (first == last) {
        return true;  // an empty command between separators runs nothing
    }
    const size_t end = tokens[last - 1].end;
    const std::string whole = line.substr(tokens[first].begin, end - tokens[first].begin);
    if (whole.find('>') != std::string::npos && !rpi::shellsyntax::redirectsToDevNull(whole)) {
        return false;
    }

    // A command run under sudo is judged by the command that follows it.
    size_t name = first;
    while (name < last && tokens[name].kind == TokenKind::Word &&
           textOf(line, tokens[name]) == "sudo") {
        ++name;
    }
    if (name == last || tokens[name].kind != TokenKind::Word) {
        return false;
    }

    const size_t commandBegin = tokens[name].begin;
    const std::string command = line.substr(commandBegin, end - commandBegin);
    std::string entry;
    for (const std::string& candidate : allowed) {
        if (candidate.size() > entry.size() &&
            command.compare(0, candidate.size(), candidate) == 0) {
            entry = candidate;
        }
    }
    if (entry.empty()) {
        return false;
    }

    // Entries are prefixes ("ls" allows 'lsblk'), so the name only has to start with the entry;
    // a name with a path must be the entry's own.
    const std::string commandName = textOf(line, tokens[name]);
    if (!isPlainWord(commandName) && commandName != entry.substr(0, entry.find(' '))) {
        return false;
    }

    // A backquoted command is allowed only where the list spells it out.
    for (size_t t = name; t < last; ++t) {
        if (tokens[t].substitution && tokens[t].end > commandBegin + entry.size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

shellCommand::shellCommand(bool extended)
    : _extended(extended),
      _basicCmds{"ls",
                 "rm",
                 "echo `pgrep zkioserver`",
                 "tee",
                 "stat",
                 "cat",
                 "pgrep",
                 "touch",
                 "cat",
                 "xxd",
                 "uname -r",
                 "lsmod",
                 "grep",
                 "cut",
                 "/usr/sbin/i2cdetect",
                 "modprobe",
                 "rmmod",
                 "/sbin/modinfo",
                 "v4l2-ctl",
                 "killall -9 raspivid",
                 "killall -9 libcamera-vid",
                 "killall -9 rpicam-vid",
                 "raspivid",
                 "libcamera-vid",
                 "rpicam-vid",
                 "pidof",
                 "vcgencmd",
                 "chmod",
                 "hexdump",
                 "raspi-config nonint get_camera",
                 "rpicam-hello",
                 "libcamera-hello"},
      _extendedCmds{"mkdir",  "echo -n /home/zemrakrpi",
                    "make",   "tar -vxf",
                    "ln -sf", "killall",
                    "unzip",  "chmod",
                    "cd",     "rm"} {}

std::vector<std::string> shellCommand::getSupportedCmds() const {
    std::vector<std::string> cmds = _basicCmds;
    if (_extended) {
        cmds.insert(cmds.end(), _extendedCmds.begin(), _extendedCmds.end());
    }
    return cmds;
}

bool shellCommand::isSupported(std::string cmd) const {
    std::vector<Token> tokens;
    if (!rpi::shellsyntax::tokenize(cmd, tokens) || tokens.empty()) {
        return false;
    }
    for (const Token& token : tokens) {
        if (token.kind == TokenKind::Separator) {
            return false;
        }
    }
    return isSimpleCommandAllowed(cmd, tokens, 0, tokens.size(), getSupportedCmds());
}

bool shellCommand::verify(std::string cmd) const {
    if (cmd.empty()) {
        return true;
    }
    std::vector<Token> tokens;
    if (!rpi::shellsyntax::tokenize(cmd, tokens)) {
        return false;
    }
    const std::vector<std::string> allowed = getSupportedCmds();
    size_t first = 0;
    for (size_t t = 0; t <= tokens.size(); ++t) {
        if (t == tokens.size() || tokens[t].kind == TokenKind::Separator) {
            if (!isSimpleCommandAllowed(cmd, tokens, first, t, allowed)) {
                return false;
            }
            first = t + 1;
        }
    }
    return true;
}

std::string shellCommand::execute(std::string cmd) const {
    // Standard error joins the output; a command sent to the background stays there.
    const size_t last = cmd.find_last_not_of(" \t\f\v\n\r");
    if (last != std::string::npos && cmd[last] == '&') {
        cmd += " 2>&1 &";
    } else {
        cmd += " 2>&1";
    }

    const bool keepOutput = !rpi::shellsyntax::redirectsToDevNull(cmd);
    const rpi::ShellRun run = rpi::runShell(cmd, keepOutput);
    if (!run.started) {
        zkdebug::print(zklogger(), "Fail to execute command\n");
        return "";
    }
    std::string result = run.output;
    if (run.truncated) {
        result += "\n[output cut at " + std::to_string(rpi::kShellOutputLimit) + " bytes]\n";
    }
    return result + kExitCodeMarker + std::to_string(run.exitCode);
}

bool shellCommand::isBullseyeOS() const {
    return execute(rpi::osrelease::versionCommand()).find("bullseye") != std::string::npos;
}

int shellCommand::getRasbianOSVersion() const {
    const std::string result = execute(rpi::osrelease::versionIdCommand());
    const size_t marker = result.rfind(kExitCodeMarker);
    std::string digits;
    for (size_t at = 0; at < std::min(marker, result.size()); ++at) {
        if (std::isdigit(static_cast<unsigned char>(result[at]))) {
            digits += result[at];
        }
    }
    return std::stoi(digits);
}
