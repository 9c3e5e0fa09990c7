// The remote host's side of a board, on the publish/subscribe library: log in, find boards by
// discovery, drive one board through its request topic, and answer its heartbeat pings in the
// background so the board keeps the IO connection open for us.
//
// Topics are "/" + user + "/pi/" + serial + "/" + base ("request", "response", "heartbeat",
// "heartbeat_response"); discovery uses "/" + user + "/pi/discovery" and ".../discovery_response".
// The user is the one the token belongs to.
//
// A session has at most one request outstanding at a time, as the board expects: the request
// operations are not meant to be called from several threads at once. The heartbeat runs on the
// library's listener threads and needs nothing from the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vex/pubsub/VexToken.h"
#include "zk/host/BoardMessages.h"
#include "zk/host/HostError.h"
#include "zk/io_packet_codec.h"

namespace zk::host {

using std::chrono::milliseconds;

// The release this host speaks; boards older than it answer "3" in discovery.
extern const char* const kHostVersion;

// Where the publish/subscribe and login services are, and who vouches for their certificates.
struct HubAddress {
    std::string wsUrl;     // wss://127.0.0.1:PORT/...
    std::string loginUrl;  // https://127.0.0.1:PORT/...
    std::string caFile;    // PEM of the CA to trust; empty: the system's CA certificates

    // Reads the keys "ws_url", "login_url" and "ca" of zkhub's hub.json. Throws
    // HostError(Failure::Hub) when the file cannot be read or lacks them.
    static HubAddress fromHubFile(const std::string& path);
};

class HostSession {
public:
    struct Options {
        milliseconds connectTimeout{30000};
        // How long a request waits for its answer. The board's own IO read waits 10 s by default
        // (longer after a "timeout" request), so this must exceed that.
        milliseconds answerTimeout{15000};
        // How long publishes and subscriptions wait for the service's acknowledgement.
        milliseconds acknowledgeTimeout{5000};
        bool answerHeartbeats = true;
    };

    // Exchanges a user name and password for a token at the login service. Throws
    // HostError(Failure::Hub) with the service's reason.
    static vex::pubsub::VexToken login(const HubAddress& hub, const std::string& user,
                                       const std::string& password);

    // Connects to the publish/subscribe service with the token (the library logs in again only
    // if it has expired). When hub.caFile is set, SSL_CERT_FILE is pointed at it first, for the
    // whole process. Throws HostError(Failure::Hub) when the connection is not confirmed in time.
    HostSession(const HubAddress& hub, vex::pubsub::VexToken token, Options options);
    HostSession(const HubAddress& hub, vex::pubsub::VexToken token);
    // Stops answering heartbeats and waits for an answer being sent, then disconnects. Does not
    // close the board's IO connection: call closeIo() first when that is wanted.
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    const std::string& user() const;

    // --- Discovery ---
    // Publishes `hostVersion` on the discovery topic and collects the boards that answer within
    // `wait`, in order of arrival, each serial once. Malformed answers are left out.
    std::vector<BoardInfo> discover(milliseconds wait,
                                    const std::string& hostVersion = kHostVersion);
    // The same with the answers as the boards sent them (for tests that check the exact text).
    std::vector<std::string> discoverRaw(const std::string& message, milliseconds wait);

    // --- Choosing a board ---
    // Directs the following requests to the board with this serial number and starts listening
    // on its response and heartbeat topics. May be called again to switch boards.
    void useBoard(const std::string& serial);
    // The board in use; empty before useBoard.
    const std::string& board() const;
    // "/" + user + "/pi/" + board + "/" + base.
    std::string boardTopic(const std::string& base) const;

    // --- Raw requests (any text, answered or not) ---
    // Publishes `message` on the board's request topic as it is.
    void sendRequest(const std::string& message);
    // The next message on the response topic, or nothing when none arrives within the time-out.
    std::optional<std::string> nextAnswer(milliseconds timeout);
    // Forgets answers nobody waited for (late answers to requests that timed out); returns how
    // many.
    std::size_t discardAnswers();
    // discardAnswers, sendRequest, then the next answer within options().answerTimeout.
    std::optional<std::string> exchange(const std::string& message);

    // --- The request codes, each answered as the board answers it ---
    // 04: the board's name, availability code and version as "NAME&CODE&VERSION".
    std::string availability(const std::string& hostVersion = kHostVersion);
    // 05: true when the board opened its IO connection (status byte 0).
    bool openIo();
    // 06: closes the board's IO connection. The board does not answer; this returns after a
    // short pause so that the close takes effect before the next request can overtake it.
    void closeIo();
    // 07: runs a command line on the board.
    ShellResult shell(const std::string& commandLine);
    // 08: sends one IO request packet and returns the packet the board relayed back, byte for
    // byte. Throws HostError(NoAnswer) when none came in time.
    io::Bytes ioPacket(const io::Bytes& packet);
    // 08 with packets built and read for the caller: the request gets the session's next unique
    // id (1-255). An answer carrying another non-zero unique id (the late answer of an earlier
    // request) is skipped, and the board is made to relay ours, which waits behind it. The
    // result is the answer, or an unsolicited notice (unique id 0) the board relayed in its
    // place. Throws HostError(NoAnswer) or HostError(BadAnswer).
    io::Response ioRequest(io::Request request);
    // 10: the board's next IO read waits `ms` instead of 10 s (that one read only).
    void setIoTimeout(uint32_t ms);
    // 12: whether the board accepts the extended shell commands (its "deploy" setting).
    bool deployEnabled();
    // 13 and 14: the board's "missinglibs" and "displayusername" settings.
    std::string missingLibraries();
    std::string displayUserName();

    // --- Heartbeat ---
    // Whether pings on the heartbeat topic are answered (on by default); tests turn it off to
    // see the board give up on the host.
    void setAnswerHeartbeats(bool answer);
    // Pings seen, and answers sent, since the session began.
    int heartbeatPings() const;
    int heartbeatAnswers() const;

    const Options& options() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace zk::host
