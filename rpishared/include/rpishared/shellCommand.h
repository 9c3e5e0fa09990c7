// Shell commands the remote host may run on the board: the allow-list that judges a command line,
// and the runner that returns its output with the exit code.
#pragma once

#include <string>
#include <vector>

// The lists hold command prefixes, not whole commands: the entry "ls" allows 'ls -l' and 'lsblk'.
// A line is judged as the shell will parse it: it is split into simple commands at ";", "&", "&&",
// "|", "||" and "|&", and every one of them must begin with an entry. A line in which the shell
// could run anything the lists do not judge is refused as a whole: command substitution (except
// inside the listed entry "echo `pgrep zkioserver`"), "$(", "${", subshells and process
// substitution, line breaks and other control characters, unterminated quotes, variable
// assignments before the command, and command names that are not plain words.
//
// The object is immutable: verify and isSupported may be called from several threads.
class shellCommand {
public:
    // `extended` adds the commands needed to deploy and run an application on the board.
    explicit shellCommand(bool extended);

    // The basic list, followed by the extended list when the object is extended.
    std::vector<std::string> getSupportedCmds() const;

    // Whether `cmd` is one allowed simple command: empty text or any separator is refused.
    bool isSupported(std::string cmd) const;

    // Whether the whole command line is allowed. An empty line is; so are empty commands between
    // separators ('ls;' or a trailing '&').
    bool verify(std::string cmd) const;

    // Runs `cmd` with /bin/sh, standard error merged into the output, and returns the output
    // followed by "ZKSSHEXITCODE" and the exit status in decimal. A shell killed by a signal
    // reports 128 plus the signal number. When the line redirects to /dev/null the output is
    // discarded, not returned. The call returns when the shell ends, even if a background
    // command it started still holds the output open. Returns "" (no marker) when the shell
    // cannot be started. Callers judge the line with verify first; execute does not.
    std::string execute(std::string cmd) const;

    // Whether /etc/os-release names the release "bullseye".
    bool isBullseyeOS() const;

    // The digits of VERSION_ID in /etc/os-release as a number (12 for "12"). Throws
    // std::invalid_argument or std::out_of_range when there are none or too many.
    int getRasbianOSVersion() const;

private:
    const bool _extended;
    const std::vector<std::string> _basicCmds;
    const std::vector<std::string> _extendedCmds;
};
