// Options of zkhost and the splitting of script lines.
#include "zk/host/HostCommandLine.h"

#include <fstream>

#include "CommandWords.h"
#include "zk/host/PeripheralCommands.h"

namespace zk::host {
namespace {

// Returns only the first line of the password file. A trailing '\r' is dropped so that a file
// saved with CRLF line ends does not leave a carriage return in the password. An empty file gives
// an empty password, which connectWithOptions later refuses; an unreadable file goes to
// usageError.
std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        usageError("cannot read the password file " + path);
    }
    std::string line;
    std::getline(file, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Millisecond options accept 1 to 3600000, that is 1 ms up to one hour. CommandWords::numberValue
// does the range check and gets the option name for its message.
std::chrono::milliseconds millisOption(const std::string& name, const std::string& value) {
    return std::chrono::milliseconds(CommandWords::numberValue(name, value, 1, 3600000));
}

}  // namespace

// Built on each call because the IO command lines come from kPeripheralUsage, which is spliced in
// between the fixed session text and the closing notes on heartbeats and exit status.
std::string hostUsage() {
    std::string text =
        "Usage: zkhost [OPTIONS] [COMMAND [ARGS...]]\n"
        "Drives a Raspberry Pi board as the remote host does, through the publish/subscribe\n"
        "service and the board's cloud agent. Without a COMMAND, commands are read one per line\n"
        "from standard input (or --script FILE), all in one session.\n"
        "\n"
        "Service and login:\n"
        "  --hub FILE            zkhub's hub.json: service, login and CA addresses ($ZK_HUB)\n"
        "  --ws-url URL --login-url URL [--ca FILE]\n"
        "                        the services' addresses instead of a hub file\n"
        "  --user NAME           the user to log in as ($ZK_USER)\n"
        "  --password PW         the password; or --password-file FILE (its first line), or\n"
        "                        $ZK_PASSWORD, which keep it out of the process list\n"
        "  The user logs in at the login service; the token it gives names the topics.\n"
        "\n"
        "Session:\n"
        "  --board SERIAL        the board to drive; default: the only board that answers\n"
        "                        discovery\n"
        "  --timeout MS          how long to wait for each answer (default 15000)\n"
        "  --discover-wait MS    how long discovery collects answers (default 2000)\n"
        "  --no-heartbeat        do not answer the board's heartbeat pings\n"
        "  --echo                print each script command before its result\n"
        "  --keep-going          run the rest of a script after a failed command\n"
        "  --script FILE         read the commands from FILE\n"
        "  --help                this text\n"
        "\n"
        "Commands:\n"
        "  discover [WAIT_MS]    list the boards that answer, with their availability\n"
        "  board SERIAL          drive this board from now on\n"
        "  connect               open the board's connection to its IO server (request 05)\n"
        "  disconnect            close it (request 06)\n"
        "  request HEX           send one IO request packet (request 08) and print the answer\n"
        "  shell CMD...          run an allowed shell command on the board (request 07)\n"
        "  timeout MS            the board's next IO answer may take MS ms (request 10)\n"
        "  info                  availability, deploy switch, missing libraries, display name\n"
        "                        (requests 04, 12, 13, 14)\n"
        "  sleep MS              wait, e.g. between two steps of a blink\n"
        "  help                  this text\n"
        "IO commands (need connect first):\n";
    text += kPeripheralUsage;
    text +=
        "\n"
        "While a session runs it answers the board's heartbeat pings, so the board keeps the IO\n"
        "connection open. The session ends after its last command; it does not disconnect on\n"
        "its own.\n"
        "\n"
        "Exit status: 0 success; 2 bad command or arguments; 3 hub file, login or service\n"
        "failure; 4 no board found, or several and none chosen; 5 the board did not answer in\n"
        "time; 6 the board refused or the request failed (status, shell exit code); 7 the\n"
        "answer could not be read.\n";
    return text;
}

// Reads words that start with "--" until the first other word or a bare "--", and keeps everything
// after that as the command. After that it checks for conflicting options, then fills user, hub
// and password from the environment. Example: ["--user", "ann", "info", "--echo"] sets user "ann"
// and gives the command ["info", "--echo"], because option parsing stops at "info".
HostOptions parseHostOptions(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment) {
    HostOptions options;
    std::string passwordFile;
    bool passwordGiven = false;
    std::size_t i = 0;
    // Takes the option's value and advances the shared index i, so the loop's own ++i steps past
    // it. For ["--board"], i is 0 and 0 + 1 >= 1, so the missing value is reported.
    const auto value = [&](const std::string& name) -> std::string {
        if (i + 1 >= arguments.size()) {
            usageError(name + " needs a value");
        }
        return arguments[++i];
    };
    for (; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // The ++i skips the "--" itself, because break bypasses the loop's increment; without it
        // "--" would become the first command word.
        if (arg == "--") {
            ++i;
            break;
        }
        // A word without the leading "--" ends the options. Options written after the command word
        // are passed on to the command unparsed.
        if (arg.rfind("--", 0) != 0) {
            break;
        }
        if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--hub")
            options.hubFile = value(arg);
        else if (arg == "--ws-url")
            options.wsUrl = value(arg);
        else if (arg == "--login-url")
            options.loginUrl = value(arg);
        else if (arg == "--ca")
            options.caFile = value(arg);
        else if (arg == "--user")
            options.user = value(arg);
        else if (arg == "--password") {
            options.password = value(arg);
            // Tracked apart from the value because an explicit empty password still counts as
            // given. It then conflicts with --password-file and blocks the ZK_PASSWORD fallback.
            passwordGiven = true;
        } else if (arg == "--password-file")
            passwordFile = value(arg);
        else if (arg == "--board")
            options.board = value(arg);
        else if (arg == "--timeout")
            options.answerTimeout = millisOption(arg, value(arg));
        else if (arg == "--discover-wait")
            options.discoverWait = millisOption(arg, value(arg));
        else if (arg == "--no-heartbeat")
            options.answerHeartbeats = false;
        else if (arg == "--echo")
            options.echo = true;
        else if (arg == "--keep-going")
            options.keepGoing = true;
        else if (arg == "--script")
            options.scriptFile = value(arg);
        else
            usageError("unknown option " + arg + " (see --help)");
    }
    // i equals arguments.size() when the arguments end in options or in "--", so the command is
    // empty; the min keeps the iterator inside the range.
    options.command.assign(arguments.begin() + static_cast<long>(std::min(i, arguments.size())),
                           arguments.end());
    // With help the later checks and environment lookups are skipped, so the usage text is shown
    // even when the options conflict.
    if (options.help) {
        return options;
    }
    if (passwordGiven && !passwordFile.empty()) {
        usageError("give either --password or --password-file, not both");
    }
    if (!options.scriptFile.empty() && !options.command.empty()) {
        usageError("give either a command or --script, not both");
    }
    if (!options.hubFile.empty() && (!options.wsUrl.empty() || !options.loginUrl.empty())) {
        usageError("give either --hub or --ws-url and --login-url, not both");
    }
    // Comparing the two emptiness flags catches the case where exactly one of the two addresses is
    // given.
    if (options.wsUrl.empty() != options.loginUrl.empty()) {
        usageError("--ws-url and --login-url go together");
    }
    const auto env = [&](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    };
    // ZK_HUB is used only when neither --hub nor --ws-url was given, so explicit addresses win
    // over the environment. An unset variable leaves the field empty.
    if (options.hubFile.empty() && options.wsUrl.empty())
        options.hubFile = env("ZK_HUB");
    if (options.user.empty())
        options.user = env("ZK_USER");
    // Password order: --password-file, then --password, then ZK_PASSWORD. The file is read only
    // here, after the conflict checks have passed.
    if (!passwordFile.empty())
        options.password = firstLine(passwordFile);
    else if (!passwordGiven)
        options.password = env("ZK_PASSWORD");
    return options;
}

// Splits on blanks and tabs, lets single or double quotes group words and strips the quote
// characters. '#' starts a comment only where no word is in progress. Example: shell echo 'a b' #
// x gives ["shell", "echo", "a b"], while a#b stays one word.
std::vector<std::string> splitScriptLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : line) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Marking the word as started on the opening quote lets '' give an empty word, and
            // lets ab"c d" join into the single word abc d.
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else if (c == '#' && !inWord) {
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The message shows which quote character was left open and the whole line, so the user can
    // find it.
    if (quote != 0) {
        usageError(std::string("unterminated ") + quote + " quote in: " + line);
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

}  // namespace zk::host
