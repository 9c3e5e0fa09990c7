// The publish/subscribe service on Boost.Beast over Asio and OpenSSL. Everything runs on one I/O
// thread, so sessions and the router need no locks; other threads only post work to it. A publish
// is held once, in a shared buffer, however many receivers it has.
#include "PubSubService.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <deque>
#include <future>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "PubSubRouter.h"
#include "foundation/log/Logger.h"

namespace zkhub {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

const foundation::log::Channel kLog("zkhub::PubSubService");

// Connecting peers get this long for TLS and the upgrade request.
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
// An upgrade request is a few hundred bytes; anything near this is not one.
constexpr std::uint32_t kMaxUpgradeRequestBytes = 16 * 1024;
// The read buffer keeps its largest size; past this it is given back after each frame.
constexpr std::size_t kKeptReadBufferBytes = 256 * 1024;

constexpr auto kGoingAway = websocket::close_code::going_away;

}  // namespace

class PubSubService::Impl {
public:
    class Session;

    // The lambda captures the registry by reference, so the registry must outlive this object.
    Impl(const HubCertificates& certificates, TokenRegistry& tokens, Options options)
        : _ssl(ssl::context::tls_server),
          _acceptor(_io),
          _router([&tokens](const std::string& token) { return tokens.ownerOf(token); }),
          _refuseUpgrade(options.refuseUpgrade) {
        // SSLv2, SSLv3, TLS 1.0 and TLS 1.1 are all turned off, leaving TLS 1.2 and later.
        _ssl.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        _ssl.use_certificate_chain_file(certificates.serverCertificatePath());
        _ssl.use_private_key_file(certificates.serverKeyPath(), ssl::context::pem);

        // Only loopback is bound. Port 0 lets the system choose a port, which is read back a few
        // lines below.
        const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"),
                                     static_cast<unsigned short>(options.port));
        _acceptor.open(endpoint.protocol());
        // reuse_address lets a restarted hub bind a port whose earlier sockets are still in
        // TIME_WAIT.
        _acceptor.set_option(net::socket_base::reuse_address(true));
        _acceptor.bind(endpoint);
        _acceptor.listen(net::socket_base::max_listen_connections);
        _port = _acceptor.local_endpoint().port();
        // The first accept is queued before the thread calls run(), so the io_context has work and
        // run() does not return at once.
        accept();
        _thread = std::thread([this] { _io.run(); });
    }

    ~Impl() { stop(); }

    void stop();

    // Runs `work` on the I/O thread and waits for it.
    void runOnIoThread(std::function<void()> work) {
        // Once stopped, the loop no longer runs, so posted work would never run and the wait would
        // never end; the work is skipped instead. Calling this from the I/O thread itself would
        // also wait forever.
        if (_stopped) {
            return;
        }
        std::promise<void> done;
        auto finished = done.get_future();
        // Capturing locals by reference works because this function does not return until the
        // future is ready.
        net::post(_io, [&work, &done] {
            work();
            done.set_value();
        });
        finished.wait();
    }

    template <typename Function>
    void forEachSession(Function function) {
        // A copy: cutting a session removes it from the map.
        std::vector<std::shared_ptr<Session>> sessions;
        sessions.reserve(_sessions.size());
        for (auto& entry : _sessions) {
            sessions.push_back(entry.second);
        }
        for (auto& session : sessions) {
            function(*session);
        }
    }

    void accept();
    void apply(ConnectionId from, RouterVerdict&& verdict);
    void ended(ConnectionId id, bool routed);

    net::io_context _io;
    ssl::context _ssl;
    tcp::acceptor _acceptor;
    PubSubRouter _router;
    // This flag is atomic because refuseUpgrades sets it from another thread while the I/O thread
    // reads it.
    std::atomic<bool> _refuseUpgrade;
    int _port = 0;
    std::thread _thread;
    std::atomic<bool> _stopped{false};
    // The count is atomic so connectionCount() can read it from any thread without going through
    // the loop.
    std::atomic<std::size_t> _connectionCount{0};
    // Ids start at 1 and are only ever incremented, so no id is reused while the service runs.
    ConnectionId _nextId = 1;
    std::unordered_map<ConnectionId, std::shared_ptr<Session>> _sessions;
};

class PubSubService::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Impl& hub, ConnectionId id, tcp::socket socket)
        : _hub(hub), _id(id), _ws(std::move(socket), hub._ssl) {}

    void start() {
        // One deadline covers both the TLS handshake and the reading of the upgrade request. It is
        // cleared once the upgrade is accepted or refused on purpose.
        beast::get_lowest_layer(_ws).expires_after(kHandshakeTimeout);
        _ws.next_layer().async_handshake(
            ssl::stream_base::server,
            [self = shared_from_this()](const boost::system::error_code& ec) {
                if (ec) {
                    return self->end("TLS handshake failed: " + ec.message());
                }
                self->readUpgrade();
            });
    }

    void readUpgrade() {
        // A fresh parser for each read. A body limit of 0 makes any request with a body fail, and
        // the header limit caps what a non-WebSocket peer can make the hub buffer.
        _upgrade.emplace();
        _upgrade->header_limit(kMaxUpgradeRequestBytes);
        _upgrade->body_limit(0);
        http::async_read(_ws.next_layer(), _buffer, *_upgrade,
                         [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                             self->onUpgradeRequest(ec);
                         });
    }

    void onUpgradeRequest(const boost::system::error_code& ec) {
        if (ec) {
            return end("unreadable upgrade request: " + ec.message());
        }
        if (_hub._refuseUpgrade) {
            // Told not to upgrade: hold the connection open and answer nothing, so the client's
            // own open wait has to give up.
            beast::get_lowest_layer(_ws).expires_never();
            return;
        }
        auto request = _upgrade->release();
        // A plain HTTP request gets 400; a WebSocket upgrade to another path gets 404.
        if (!websocket::is_upgrade(request) || request.target() != kPath) {
            return refuseRequest(request);
        }
        beast::get_lowest_layer(_ws).expires_never();
        // The suggested server timeouts take over from the handshake deadline for the rest of the
        // connection.
        _ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        _ws.read_message_max(kMaxFrameBytes);
        // With auto-fragmenting off, each message goes out as one frame.
        _ws.auto_fragment(false);
        _ws.async_accept(request, [self = shared_from_this()](const boost::system::error_code& ec) {
            if (ec) {
                return self->end("WebSocket upgrade failed: " + ec.message());
            }
            self->_upgraded = true;
            // The router only learns of a connection once it is upgraded. end() passes _upgraded,
            // so ended() only disconnects connections the router knows.
            self->_hub._router.connect(self->_id);
            self->readFrame();
        });
    }

    // Not a WebSocket upgrade for our path: a plain HTTP answer, then the connection ends.
    void refuseRequest(const http::request<http::empty_body>& request) {
        // The response is held by a shared_ptr captured in the completion, so it lives until the
        // write finishes. The session ends whether or not the write succeeded.
        auto answer = std::make_shared<http::response<http::string_body>>(
            websocket::is_upgrade(request) ? http::status::not_found : http::status::bad_request,
            request.version());
        answer->set(http::field::content_type, "text/plain");
        answer->body() = "zkhub serves the publish/subscribe WebSocket at " + std::string(kPath) + "\n";
        answer->keep_alive(false);
        answer->prepare_payload();
        http::async_write(_ws.next_layer(), *answer,
                          [self = shared_from_this(), answer](const boost::system::error_code&,
                                                               std::size_t) {
                              self->end("refused a request that is not an upgrade to " +
                                        std::string(kPath));
                          });
    }

    void readFrame() {
        _ws.async_read(_buffer, [self = shared_from_this()](const boost::system::error_code& ec,
                                                             std::size_t) {
            self->onFrame(ec);
        });
    }

    void onFrame(const boost::system::error_code& ec) {
        if (ec) {
            // A clean close by the peer ends the session without a log line, since the reason is
            // empty.
            return end(ec == websocket::error::closed ? std::string() : ec.message());
        }
        // A binary frame is logged and dropped, and the connection stays open.
        if (!_ws.got_text()) {
            std::cerr << "zkhub: refused a binary frame from connection " << _id
                      << ": the service speaks text frames only" << std::endl;
        } else {
            // The frame is copied out of the buffer once. The router forwards that same shared
            // string to every receiver.
            auto text = std::make_shared<const std::string>(beast::buffers_to_string(_buffer.data()));
            _buffer.consume(_buffer.size());
            ZK_LOG_DEBUG(kLog, "frame from connection " << _id << ": " << text->substr(0, 200));
            _hub.apply(_id, _hub._router.onFrame(_id, text));
        }
        // The binary path reaches this point with the buffer still full. For text frames this call
        // is a no-op.
        _buffer.consume(_buffer.size());
        if (_buffer.capacity() > kKeptReadBufferBytes) {
            _buffer.shrink_to_fit();
        }
        // apply can end this very session, for example when sending its acknowledgement overflows
        // its queue. Reading stops in that case.
        if (!_ended) {
            readFrame();
        }
    }

    void send(const SharedText& text) {
        // Frames for a session that has ended, is closing or has not been upgraded are dropped
        // without notice.
        if (_ended || _closing || !_upgraded) {
            return;
        }
        // _queuedBytes counts bytes accepted into the outbox and not yet written. The frame that
        // pushes it over the limit is counted but never queued; cut then resets the count through
        // end.
        _queuedBytes += text->size();
        if (_queuedBytes > kMaxQueuedBytes) {
            std::cerr << "zkhub: connection " << _id << " reads too slowly ("
                      << _queuedBytes << " bytes waiting); cutting it" << std::endl;
            return cut();
        }
        _outbox.push_back({text, {}});
        pump();
    }

    void close(int code, const std::string& reason) {
        if (_ended || _closing) {
            return;
        }
        // A connection that was never upgraded cannot send a WebSocket close frame, so it is cut
        // instead.
        if (!_upgraded) {
            return cut();
        }
        // The close frame goes behind the frames already queued, so they are written first.
        // _closing makes later sends drop.
        _closing = true;
        _outbox.push_back({nullptr, websocket::close_reason(static_cast<websocket::close_code>(code),
                                                            beast::string_view(reason))});
        pump();
    }

    // Without a closing handshake: the peer sees the connection break.
    void cut() {
        if (_ended) {
            return;
        }
        boost::system::error_code ignored;
        auto& socket = beast::get_lowest_layer(_ws).socket();
        // A zero linger makes close reset the connection instead of shutting it down in order.
        socket.set_option(net::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
        end(std::string());
    }

    bool upgraded() const { return _upgraded; }

private:
    struct Pending {
        SharedText text;  // null for the close frame
        websocket::close_reason reason;
    };

    // One write-side operation at a time, as Beast requires.
    void pump() {
        // end clears the outbox. The _ended check also stops a write completion that arrives after
        // end from starting new writes.
        if (_writing || _outbox.empty() || _ended) {
            return;
        }
        _writing = true;
        Pending& next = _outbox.front();
        if (next.text) {
            _ws.text(true);
            _ws.async_write(net::buffer(*next.text),
                            [self = shared_from_this()](const boost::system::error_code& ec,
                                                        std::size_t) { self->written(ec); });
        } else {
            _ws.async_close(next.reason, [self = shared_from_this()](const boost::system::error_code& ec) {
                self->written(ec);
            });
        }
    }

    void written(const boost::system::error_code& ec) {
        // A write that was in flight when end cleared the outbox completes with nothing to pop,
        // hence the empty check.
        _writing = false;
        if (!_outbox.empty()) {
            if (_outbox.front().text) {
                _queuedBytes -= _outbox.front().text->size();
            }
            _outbox.pop_front();
        }
        // A failed write or close ends the session. After a successful write, the next queued item
        // is started.
        if (ec) {
            return end("write failed: " + ec.message());
        }
        pump();
    }

    void end(const std::string& why) {
        if (_ended) {
            return;
        }
        // end runs only once. Closing the socket makes pending reads and writes complete with
        // errors; their handlers hold shared_ptrs, so the Session stays alive after ended() erases
        // it from the map.
        _ended = true;
        _outbox.clear();
        _queuedBytes = 0;
        if (!why.empty()) {
            ZK_LOG_INFO(kLog, "connection " << _id << " ended: " << why);
        }
        boost::system::error_code ignored;
        beast::get_lowest_layer(_ws).socket().close(ignored);
        _hub.ended(_id, _upgraded);
    }

    Impl& _hub;
    const ConnectionId _id;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> _ws;
    beast::flat_buffer _buffer;
    std::optional<http::request_parser<http::empty_body>> _upgrade;
    std::deque<Pending> _outbox;
    std::size_t _queuedBytes = 0;
    bool _writing = false;
    bool _closing = false;
    bool _upgraded = false;
    bool _ended = false;
};

void PubSubService::Impl::stop() {
    // exchange makes sure only the first call, from stop() or from the destructor, does the work.
    if (_stopped.exchange(true)) {
        return;
    }
    // After the loop stops, pending handlers never run, so sessions are cut here directly instead
    // of through their completions.
    _io.stop();
    if (_thread.joinable()) {
        _thread.join();
    }
    // The loop no longer runs, so this thread may touch what it owned.
    boost::system::error_code ignored;
    _acceptor.close(ignored);
    // Cutting a session that has not ended goes through end and ended, which erase it from the
    // map. clear removes those that had already ended.
    forEachSession([](Session& session) { session.cut(); });
    _sessions.clear();
}

void PubSubService::Impl::accept() {
    _acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        if (ec) {
            // operation_aborted comes when the acceptor is closed, and the accept loop ends. Any
            // other error is logged and accepting goes on.
            if (ec != net::error::operation_aborted) {
                ZK_LOG_WARNING(kLog, "accept failed: " << ec.message());
                accept();
            }
            return;
        }
        // Acknowledgements are small and latency is what the boards wait on.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        const ConnectionId id = _nextId++;
        auto session = std::make_shared<Session>(*this, id, std::move(socket));
        // The session is registered before it starts, so ended() can find it even when the
        // handshake fails at once.
        _sessions.emplace(id, session);
        ++_connectionCount;
        session->start();
        accept();
    });
}

void PubSubService::Impl::apply(ConnectionId from, RouterVerdict&& verdict) {
    // The refusal is logged with the user name when the connection has authenticated.
    if (!verdict.refusal.empty()) {
        const auto user = _router.userOf(from);
        std::cerr << "zkhub: refused a frame from connection " << from
                  << (user ? " (user " + *user + ")" : std::string()) << ": " << verdict.refusal
                  << std::endl;
    }
    // Sending may end a session (a receiver too slow to keep), which takes it out of the map:
    // hold it while it is being served.
    for (auto& outgoing : verdict.frames) {
        auto target = _sessions.find(outgoing.to);
        if (target != _sessions.end()) {
            // The local copy of the shared_ptr keeps the session alive if send cuts it and it
            // leaves the map.
            std::shared_ptr<Session> session = target->second;
            session->send(outgoing.text);
        }
    }
    // The close is queued after the frames above, so an acknowledgement to the sender in the same
    // verdict is written before the close frame.
    if (verdict.closeSender) {
        auto sender = _sessions.find(from);
        if (sender != _sessions.end()) {
            std::shared_ptr<Session> session = sender->second;
            session->close(verdict.closeCode, verdict.closeReason);
        }
    }
}

void PubSubService::Impl::ended(ConnectionId id, bool routed) {
    // Sessions that never upgraded are unknown to the router and are not disconnected from it.
    if (routed) {
        _router.disconnect(id);
    }
    // Checking what erase returned means each session lowers the count only once.
    if (_sessions.erase(id) != 0) {
        --_connectionCount;
    }
}

PubSubService::PubSubService(const HubCertificates& certificates, TokenRegistry& tokens,
                             Options options)
    : _impl(std::make_unique<Impl>(certificates, tokens, options)) {}

PubSubService::~PubSubService() = default;

int PubSubService::port() const { return _impl->_port; }

std::string PubSubService::url() const {
    return "wss://127.0.0.1:" + std::to_string(_impl->_port) + kPath;
}

void PubSubService::dropAllConnections() {
    // Upgraded connections get a 1001 close with a reason; the others are cut without a handshake.
    _impl->runOnIoThread([this] {
        _impl->forEachSession([](Impl::Session& session) {
            if (session.upgraded()) {
                session.close(static_cast<int>(kGoingAway), "The hub is dropping every connection.");
            } else {
                session.cut();
            }
        });
    });
}

// This only affects upgrade requests read after the flag is set. Connections that are already
// upgraded keep running.
void PubSubService::refuseUpgrades() { _impl->_refuseUpgrade = true; }

void PubSubService::breakAllConnections() {
    // Every session is cut, so each peer sees its connection break without a close frame.
    _impl->runOnIoThread([this] { _impl->forEachSession([](Impl::Session& session) { session.cut(); }); });
}

std::size_t PubSubService::connectionCount() const { return _impl->_connectionCount; }

void PubSubService::stop() { _impl->stop(); }

}  // namespace zkhub
