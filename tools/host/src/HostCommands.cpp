// zkhost's commands on a host session.
#include "zk/host/HostCommands.h"

#include <istream>
#include <thread>

#include "CommandWords.h"
#include "zk/host/PeripheralCommands.h"
#include "zk/io_packet_text.h"

namespace zk::host {
namespace {

// The largest time-out the timeout command accepts: one hour in milliseconds, the same bound sleep
// uses.
constexpr uint32_t kMaxIoTimeoutMs = 3600000;

// Joins the words from index from onward with single spaces. For ["shell", "ls", "-l"] and from 1
// it gives "ls -l".
std::string join(const std::vector<std::string>& words, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) {
        text += (i > from ? " " : "") + words[i];
    }
    return text;
}

// A request packet as the IO server reads it: header, a length that matches, the fixed fields.
io::Bytes requestPacket(const std::string& hex) {
    // Failures in this function go through usageError, so a malformed packet counts as bad
    // arguments and nothing is sent to the board.
    io::Bytes packet;
    try {
        packet = io::fromHex(hex);
    } catch (const std::invalid_argument&) {
        usageError("request: '" + hex + "' is not hexadecimal bytes");
    }
    const auto refuse = [&](const std::string& why) {
        usageError("request: not an IO request packet (" + why + "): " + io::toHex(packet));
    };
    // Fixed layout checked here: byte 0 must be 0xAA, bytes 1 to 4 hold a length, and byte 8 is
    // read as a flag. A 9-byte packet must carry the length 4.
    if (packet.size() < 9)
        refuse("shorter than its 9 fixed bytes");
    if (packet[0] != 0xAA)
        refuse("the first byte must be AA");
    // The length counts every byte after the header and the length field itself. For a 13-byte
    // packet the field must read 8.
    if (io::readU32(packet, 1) != packet.size() - 5) {
        refuse("its length field says " + std::to_string(io::readU32(packet, 1)) +
               ", the bytes after it are " + std::to_string(packet.size() - 5));
    }
    // A nonzero byte 8 means four more bytes (an expected size) must follow, so the packet needs
    // at least 13 bytes.
    if (packet[8] != 0 && packet.size() < 13)
        refuse("the expected-size field is missing");
    return packet;
}

// One line per board, with the availability shown both as text and as its raw code.
void printBoard(std::ostream& out, const BoardInfo& board) {
    out << "board " << board.serial << "  name " << board.name << "  version " << board.version
        << "  " << board.availabilityText() << " (" << board.availability << ")\n";
}

}  // namespace

// The default session factory. It requires a user and a password, then takes the address from the
// hub file or else from the two URLs; --ca overrides any CA named in the hub file. It logs in
// first, because the session needs the token to connect and to name its topics.
std::unique_ptr<HostSession> connectWithOptions(const HostOptions& options) {
    if (options.user.empty()) {
        usageError("no user: give --user NAME (or set ZK_USER)");
    }
    if (options.password.empty()) {
        usageError("no password: give --password-file FILE, --password PW or set ZK_PASSWORD");
    }
    HubAddress hub;
    if (!options.hubFile.empty()) {
        hub = HubAddress::fromHubFile(options.hubFile);
    } else if (!options.wsUrl.empty()) {
        hub.wsUrl = options.wsUrl;
        hub.loginUrl = options.loginUrl;
    } else {
        usageError("no service: give --hub FILE or --ws-url URL --login-url URL");
    }
    if (!options.caFile.empty()) {
        hub.caFile = options.caFile;
    }
    HostSession::Options sessionOptions;
    sessionOptions.answerTimeout = options.answerTimeout;
    sessionOptions.answerHeartbeats = options.answerHeartbeats;
    auto token = HostSession::login(hub, options.user, options.password);
    return std::make_unique<HostSession>(hub, std::move(token), sessionOptions);
}

// An empty factory falls back to connectWithOptions, so callers that pass none get a real login
// and connection.
HostCommands::HostCommands(HostOptions options, std::ostream& out, SessionFactory factory)
    : _options(std::move(options)),
      _out(out),
      _factory(factory ? std::move(factory) : SessionFactory(connectWithOptions)) {}

HostCommands::~HostCommands() = default;

// The session is created on first use. Commands such as help and sleep therefore never log in, and
// a failing login shows up on the first command that needs the service.
HostSession& HostCommands::session() {
    if (!_session) {
        _session = _factory(_options);
    }
    return *_session;
}

// Chooses the board in this order: the one already in use, then --board, then discovery, which
// must find exactly one board. Example: boards "A" and "B" answer, so the message lists "A B";
// substr(1) drops the leading space left by the loop.
HostSession& HostCommands::boardSession() {
    HostSession& s = session();
    if (!s.board().empty()) {
        return s;
    }
    if (!_options.board.empty()) {
        s.useBoard(_options.board);
        return s;
    }
    const auto boards = s.discover(_options.discoverWait);
    if (boards.empty()) {
        throw HostError(Failure::NoBoard, "no board answered discovery within " +
                                              std::to_string(_options.discoverWait.count()) +
                                              " ms");
    }
    if (boards.size() > 1) {
        std::string serials;
        for (const auto& b : boards)
            serials += " " + b.serial;
        throw HostError(Failure::NoBoard, "several boards answered (" + serials.substr(1) +
                                              "): choose one with --board");
    }
    s.useBoard(boards[0].serial);
    _out << "using board " << boards[0].serial << " (" << boards[0].name << ")\n";
    return s;
}

// Dispatches on the first word and hands CommandWords the words from index 1, so expectEnd rejects
// extra arguments. The final flush runs only when the command succeeded; runScript flushes on
// errors itself.
void HostCommands::run(const std::vector<std::string>& words) {
    if (words.empty()) {
        return;
    }
    const std::string& name = words[0];
    CommandWords args(words, 1);
    if (name == "help") {
        _out << hostUsage();
    } else if (name == "sleep") {
        const uint32_t ms = args.number("MS", 0, 3600000);
        args.expectEnd();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (name == "discover") {
        discover(words);
    } else if (name == "board") {
        const std::string serial = args.next("SERIAL");
        args.expectEnd();
        session().useBoard(serial);
        _out << "using board " << serial << "\n";
    } else if (name == "connect") {
        args.expectEnd();
        // openIo returns false when the board answers status 1, meaning it could not open the
        // connection; any other unexpected status is already an error inside openIo.
        if (!boardSession().openIo()) {
            throw HostError(Failure::Refused, "the board could not open its IO connection");
        }
        _out << "IO connection open\n";
    } else if (name == "disconnect") {
        args.expectEnd();
        boardSession().closeIo();
        _out << "IO connection closed\n";
    } else if (name == "request") {
        request(words);
    } else if (isPeripheralFamily(name)) {
        peripheral(words);
    } else if (name == "shell") {
        shell(words);
    } else if (name == "timeout") {
        const uint32_t ms = args.number("MS", 1, kMaxIoTimeoutMs);
        args.expectEnd();
        boardSession().setIoTimeout(ms);
        _out << "the next IO answer may take up to " << ms << " ms\n";
    } else if (name == "info") {
        info(words);
    } else {
        usageError("unknown command '" + name + "' (see --help)");
    }
    _out.flush();
}

// An optional wait of 1 to 600000 ms overrides --discover-wait for this one discovery. An empty
// result is an error, not an empty listing.
void HostCommands::discover(const std::vector<std::string>& words) {
    CommandWords args(words, 1);
    const auto wait = args.atEnd() ? _options.discoverWait
                                   : std::chrono::milliseconds(args.number("WAIT_MS", 1, 600000));
    args.expectEnd();
    const auto boards = session().discover(wait);
    if (boards.empty()) {
        throw HostError(Failure::NoBoard, "no board answered discovery within " +
                                              std::to_string(wait.count()) + " ms");
    }
    for (const auto& board : boards) {
        printBoard(_out, board);
    }
}

// Every word after "request" is joined and read as one packet. If the relayed bytes do not decode
// as an IO response, only the first 32 bytes go into the message.
void HostCommands::request(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        usageError("request: missing HEX (a whole IO request packet)");
    }
    const io::Bytes packet = requestPacket(join(words, 1));
    const io::Bytes answer = boardSession().ioPacket(packet);
    const auto response = io::decodeResponse(answer);
    if (!response) {
        const std::string shown =
            answer.size() <= 32 ? io::toHex(answer)
                                : io::toHex(io::Bytes(answer.begin(), answer.begin() + 32)) + "...";
        throw HostError(Failure::BadAnswer,
                        "the board relayed bytes that are no IO response: " + shown);
    }
    _out << "answer: " << io::describeResponse(*response) << "\n";
}

// Unlike request, this goes through ioRequest, which assigns the unique id and skips late answers.
// describeOutcome decides whether the board's response counts as success.
void HostCommands::peripheral(const std::vector<std::string>& words) {
    const PeripheralCommand command = buildPeripheralCommand(words);
    const io::Response response = boardSession().ioRequest(command.request);
    const Outcome outcome = describeOutcome(command, response);
    if (!outcome.ok) {
        throw HostError(Failure::Refused, outcome.text);
    }
    _out << outcome.text << "\n";
}

// Three failure kinds: the command is not on the board's allowed list, it could not be started (no
// exit code), or it exited nonzero. In the last case the output and the exit code are printed
// before the error is thrown, so the user still sees them.
void HostCommands::shell(const std::vector<std::string>& words) {
    const std::string commandLine = join(words, 1);
    if (commandLine.empty()) {
        usageError("shell: missing the command line");
    }
    const ShellResult result = boardSession().shell(commandLine);
    if (result.refused) {
        throw HostError(Failure::Refused,
                        "the board refused '" + commandLine + "': not on its allowed commands");
    }
    if (!result.exitCode) {
        throw HostError(Failure::Refused, "the board could not start '" + commandLine + "'");
    }
    _out << result.output;
    if (!result.output.empty() && result.output.back() != '\n') {
        _out << "\n";
    }
    _out << "exit code " << *result.exitCode << "\n";
    if (*result.exitCode != 0) {
        throw HostError(Failure::Refused,
                        "'" + commandLine + "' exited with " + std::to_string(*result.exitCode));
    }
}

void HostCommands::info(const std::vector<std::string>& words) {
    CommandWords(words, 1).expectEnd();
    HostSession& s = boardSession();
    // "NAME&CODE&VERSION"; the name may hold '&' itself, so the fields are taken from the right.
    const std::string status = s.availability();
    const auto last = status.rfind('&');
    // When the last '&' is at index 0, last - 1 would wrap to npos and rfind would find that same
    // '&' again, so this case counts as unreadable. Example: "My&Pi&1&2.0" gives the name "My&Pi"
    // and the other two fields "1" and "2.0".
    const auto middle =
        last == std::string::npos || last == 0 ? std::string::npos : status.rfind('&', last - 1);
    if (middle == std::string::npos) {
        throw HostError(Failure::BadAnswer,
                        "the board's status answer is unreadable: '" + status + "'");
    }
    BoardInfo board{s.board(), status.substr(0, middle), status.substr(last + 1),
                    status.substr(middle + 1, last - middle - 1)};
    // An empty availability field is shown as not understood instead of as an empty code.
    _out << "board " << board.serial << "  name " << board.name << "  version " << board.version
         << "  "
         << (board.availability.empty()
                 ? std::string("host version not understood")
                 : board.availabilityText() + " (" + board.availability + ")")
         << "\n";
    _out << "deploy: " << (s.deployEnabled() ? "enabled" : "disabled") << "\n";
    const std::string missing = s.missingLibraries();
    _out << "missing libraries: " << (missing.empty() ? "(none)" : missing) << "\n";
    const std::string display = s.displayUserName();
    _out << "display user name: " << (display.empty() ? "(none)" : display) << "\n";
}

// Runs one command per input line and prints the prompt only when interactive. Blank and
// comment-only lines are skipped. The exit status of the first HostError is kept even when later
// commands fail. A non-interactive script stops at its first failure unless keepGoing is set;
// interactive use always goes on to the next line.
int HostCommands::runScript(std::istream& in, std::ostream& errors, bool prompt) {
    int status = 0;
    std::string line;
    for (;;) {
        if (prompt) {
            _out << "zkhost> " << std::flush;
        }
        if (!std::getline(in, line)) {
            break;
        }
        try {
            const auto words = splitScriptLine(line);
            if (words.empty()) {
                continue;
            }
            if (_options.echo) {
                _out << "> " << join(words, 0) << "\n" << std::flush;
            }
            run(words);
        } catch (const HostError& e) {
            // Standard output is flushed before the error is written, so the two streams appear in
            // order when they share a terminal.
            _out.flush();
            errors << "zkhost: " << e.what() << std::endl;
            if (status == 0) {
                status = e.exitStatus();
            }
            if (!_options.keepGoing && !prompt) {
                return status;
            }
        }
    }
    return status;
}

}  // namespace zk::host
