// Boost.Beast WebSocket over Asio and OpenSSL. A Beast stream over OpenSSL must never be read on one
// thread and written on another, so every operation runs on the io_context driven by run(); other
// threads only post work to it and wait for the outcome.
#include "WebSocketClient.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace vex {
namespace pubsub {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

// Connecting and the TLS handshake; the caller's own open wait is usually shorter.
constexpr auto kConnectTimeout = std::chrono::seconds(10);
// Opening and closing WebSocket handshakes; also bounds how long a close waits for the peer.
constexpr auto kHandshakeTimeout = std::chrono::seconds(5);
// Masked payload is produced in pieces of this size; larger pieces mean fewer TLS records.
constexpr std::size_t kWriteBufferBytes = 64 * 1024;
// The read buffer keeps its largest size; past this it is given back after each message.
constexpr std::size_t kKeptReadBufferBytes = 256 * 1024;

struct Address {
    std::string host;
    std::string port;
    std::string path;
};

// Splits "host:port" or "[IPv6]:port", optionally followed by a path. For example, "[::1]:8443/ws"
// finds ']' at index 4 and ':' at index 5, giving host "::1", port "8443" and path "/ws".
// "example.com:443" has no '/', so its path becomes "/". An unbracketed IPv6 literal such as
// "::1:443" splits at its first colon, leaves the host empty and is rejected.
Address parseAddress(const std::string& text) {
    Address address;
    std::size_t hostEnd;
    std::size_t portStart;
    if (!text.empty() && text[0] == '[') {
        hostEnd = text.find(']');
        // The bracket form needs ':' straight after ']', so "[::1]" and "[::1]8443" both throw.
        if (hostEnd == std::string::npos || hostEnd + 1 >= text.size() || text[hostEnd + 1] != ':') {
            throw std::invalid_argument("Bad WebSocket server address: " + text);
        }
        address.host = text.substr(1, hostEnd - 1);
        portStart = hostEnd + 2;
    } else {
        hostEnd = text.find(':');
        if (hostEnd == std::string::npos) {
            throw std::invalid_argument("Bad WebSocket server address: " + text);
        }
        address.host = text.substr(0, hostEnd);
        portStart = hostEnd + 1;
    }
    // The search begins after the colon, so a '/' can only end the port, never the host.
    const std::size_t pathStart = text.find('/', portStart);
    address.port = text.substr(portStart, pathStart == std::string::npos ? std::string::npos
                                                                          : pathStart - portStart);
    address.path = pathStart == std::string::npos ? "/" : text.substr(pathStart);
    // Only 1 to 5 ASCII digits pass, so std::stoul can neither throw nor overflow here. The range
    // test then rejects "0" and anything above 65535, such as "65536". Signs, spaces and an empty
    // port all fail the digit loop.
    bool portIsNumber = !address.port.empty() && address.port.size() <= 5;
    for (char c : address.port) {
        portIsNumber = portIsNumber && c >= '0' && c <= '9';
    }
    if (address.host.empty() || !portIsNumber || std::stoul(address.port) == 0 ||
        std::stoul(address.port) > 65535) {
        throw std::invalid_argument("Bad WebSocket server address: " + text);
    }
    return address;
}

// True for IPv4 and IPv6 literals; such hosts get no TLS server name.
bool isIpAddress(const std::string& host) {
    boost::system::error_code ec;
    net::ip::make_address(host, ec);
    return !ec;
}

}  // namespace

// Holds every piece of connection state. The fields above _mutex are set before run(). The I/O
// fields are touched only by handlers running on _io, so they need no lock.
class WebSocketClient::Impl {
public:
    explicit Impl(const std::string& serverAddress)
        : _address(parseAddress(serverAddress)), _ssl(ssl::context::tls_client), _resolver(_io) {
        // TLS 1.2 or later, as for the login and drive connections.
        _ssl.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    }

    using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    // A queued text write or close. `data` points into the sender's memory, which stays valid
    // because sendText blocks on `written` until this entry is answered. Close entries carry no
    // promise.
    struct Outgoing {
        enum class Kind { Text, Close } kind;
        const void* data;
        std::size_t size;
        websocket::close_reason reason;
        std::shared_ptr<std::promise<bool>> written;
    };

    // Idle until run(), Running while the loop turns, Ended afterwards; post() accepts work only
    // while Running.
    enum class Phase { Idle, Running, Ended };

    Address _address;
    ssl::context _ssl;
    bool _verifyPeer = true;
    Callbacks _callbacks;

    net::io_context _io;
    tcp::resolver _resolver;
    // Built afresh in startConnecting so that the verify mode and options are applied before any
    // I/O.
    std::optional<Stream> _stream;
    // Reused for every inbound message; it is emptied after each callback.
    beast::flat_buffer _readBuffer;

    // Guards _phase and _stopRequested; everything below them belongs to the I/O thread.
    std::mutex _mutex;
    Phase _phase = Phase::Idle;
    bool _stopRequested = false;

    // True from the WebSocket handshake until finish(); pump() does not write while this is false.
    bool _open = false;
    // Set once a close is queued. Later texts are answered false and later closes are ignored.
    bool _closing = false;
    // Set by abort(); suppresses onMessage, and onClose or onError, for whatever completes
    // afterwards.
    bool _aborted = false;
    // Set by the first finish(); every later finish() returns at once, and reads and writes are
    // not restarted.
    bool _finished = false;
    // True while the front of _outbox is being written or closed.
    bool _writing = false;
    std::deque<Outgoing> _outbox;

    // A stop() or close() made before run() leaves run() returning without connecting. io.run()
    // returns only once every operation has completed. Once the connection has finished, that
    // happens after abort() has closed the socket.
    void run() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_phase != Phase::Idle) {
                throw std::logic_error("WebSocketClient::run called twice.");
            }
            if (_stopRequested) {
                _phase = Phase::Ended;
                return;
            }
            _phase = Phase::Running;
        }
        startConnecting();
        _io.run();
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _phase = Phase::Ended;
        }
        // Sends posted while the loop was winding down still get their answer (false).
        _io.restart();
        // Runs handlers posted just before the phase became Ended. Those reach enqueue, which
        // answers false once the connection has finished, and failOutbox answers whatever remains.
        _io.poll();
        failOutbox();
    }

    // Posting under the same mutex that run() takes when it sets Ended means each accepted handler
    // is posted before that change. Each one therefore runs, either in io.run() or in the final
    // poll().
    bool post(std::function<void()> work) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_phase != Phase::Running) {
            return false;
        }
        net::post(_io, std::move(work));
        return true;
    }

    // Set-up exceptions become an onError through finish() rather than escaping run(). Then
    // resolve, TCP connect, TLS handshake and WebSocket handshake follow in turn, and any failure
    // goes to finish(ec).
    void startConnecting() {
        try {
            _stream.emplace(_io, _ssl);
            auto& tls = _stream->next_layer();
            if (_verifyPeer) {
                tls.set_verify_mode(ssl::verify_peer);
                // Checks that the certificate names the configured host.
                tls.set_verify_callback(ssl::host_name_verification(_address.host));
            } else {
                tls.set_verify_mode(ssl::verify_none);
            }
            // Server name indication takes names only, never address literals.
            if (!isIpAddress(_address.host) &&
                !SSL_set_tlsext_host_name(tls.native_handle(), _address.host.c_str())) {
                throw std::runtime_error("cannot set the TLS server name");
            }
            // A larger inbound message fails the read, which reaches finish() and then onError.
            _stream->read_message_max(kMaxMessageBytes);
            // Each sendText buffer goes out as a single frame, however large.
            _stream->auto_fragment(false);
            _stream->write_buffer_bytes(kWriteBufferBytes);
            websocket::stream_base::timeout timeouts{};
            timeouts.handshake_timeout = kHandshakeTimeout;
            // With no idle timeout and no automatic pings, an idle connection stays up until the
            // peer or this side ends it.
            timeouts.idle_timeout = websocket::stream_base::none();
            timeouts.keep_alive_pings = false;
            _stream->set_option(timeouts);
        } catch (const std::exception& e) {
            finish(std::string("WebSocket set-up failed: ") + e.what());
            return;
        }
        _resolver.async_resolve(
            _address.host, _address.port,
            [this](const boost::system::error_code& ec, tcp::resolver::results_type results) {
                if (ec) {
                    return finish(ec);
                }
                auto& tcpLayer = beast::get_lowest_layer(*_stream);
                // This deadline is not cleared until the TLS handshake succeeds, so
                // kConnectTimeout bounds the connect and the TLS handshake together.
                tcpLayer.expires_after(kConnectTimeout);
                tcpLayer.async_connect(results, [this](const boost::system::error_code& ec,
                                                       const tcp::endpoint&) {
                    if (ec) {
                        return finish(ec);
                    }
                    // Small frames (acknowledgements, requests) must not wait for the peer's
                    // delayed ACK.
                    boost::system::error_code ignored;
                    beast::get_lowest_layer(*_stream).socket().set_option(tcp::no_delay(true), ignored);
                    startTlsHandshake();
                });
            });
    }

    // The WebSocket handshake runs only after TLS succeeds; its own limit is kHandshakeTimeout.
    void startTlsHandshake() {
        _stream->next_layer().async_handshake(
            ssl::stream_base::client, [this](const boost::system::error_code& ec) {
                if (ec) {
                    return finish(ec);
                }
                // From here the WebSocket's own time-outs apply; the TCP one must be off.
                beast::get_lowest_layer(*_stream).expires_never();
                // The Host header always carries the port, for example "example.com:443".
                const std::string hostHeader = _address.host + ":" + _address.port;
                _stream->async_handshake(hostHeader, _address.path,
                                         [this](const boost::system::error_code& ec) {
                                             if (ec) {
                                                 return finish(ec);
                                             }
                                             opened();
                                         });
            });
    }

    // If stop() or a close before opening aborted the attempt while the handshake was finishing,
    // the success is discarded silently. onOpen runs before the first read is started, so it
    // always precedes any onMessage. The following pump() flushes texts that were queued before
    // the connection opened.
    void opened() {
        if (_aborted) {
            return finish(boost::system::error_code());
        }
        _open = true;
        if (_callbacks.onOpen) {
            _callbacks.onOpen();
        }
        readNext();
        pump();
    }

    // Keeps exactly one read outstanding. Any read error, including websocket::error::closed for
    // the peer's close frame, ends the connection through finish().
    void readNext() {
        _stream->async_read(_readBuffer, [this](const boost::system::error_code& ec, std::size_t) {
            if (ec) {
                return finish(ec);
            }
            const auto bytes = _readBuffer.cdata();
            if (_callbacks.onMessage && !_aborted) {
                _callbacks.onMessage(static_cast<const char*>(bytes.data()), bytes.size());
            }
            _readBuffer.consume(_readBuffer.size());
            // For example, a 1 MiB message leaves capacity above 256 KiB, so the buffer is
            // released. A 100 KiB message's capacity is kept for the next read.
            if (_readBuffer.capacity() > kKeptReadBufferBytes) {
                _readBuffer.shrink_to_fit();
            }
            if (!_finished) {
                readNext();
            }
        });
    }

    // Runs on the I/O thread only, through post(). Anything arriving after finish(), and texts
    // arriving after a close, are answered false. A close before opening aborts the attempt with
    // no callback. A second close is dropped.
    void enqueue(Outgoing outgoing) {
        if (_finished || (outgoing.kind == Outgoing::Kind::Text && _closing)) {
            if (outgoing.written) {
                outgoing.written->set_value(false);
            }
            return;
        }
        if (outgoing.kind == Outgoing::Kind::Close) {
            if (!_open) {
                // Nothing to close politely yet: give up the attempt.
                return abort();
            }
            if (_closing) {
                return;
            }
            _closing = true;
        }
        _outbox.push_back(std::move(outgoing));
        pump();
    }

    // One write or close at a time: Beast allows a single outstanding write-side operation.
    void pump() {
        // pump() is also called after opening and after each completion, so entries queued while
        // blocked are picked up later.
        if (!_open || _writing || _outbox.empty() || _finished) {
            return;
        }
        _writing = true;
        Outgoing& next = _outbox.front();
        if (next.kind == Outgoing::Kind::Text) {
            // Marks the outgoing message as text rather than binary.
            _stream->text(true);
            _stream->async_write(net::buffer(next.data, next.size),
                                 [this](const boost::system::error_code& ec, std::size_t) {
                                     completeFront(!ec);
                                 });
        } else {
            // The outcome of the close is deliberately ignored. onClose or onError comes from the
            // outstanding read when the peer answers, fails, or the handshake timeout expires.
            _stream->async_close(next.reason, [this](const boost::system::error_code&) {
                // The pending read reports how the closing handshake ended.
                completeFront(true);
            });
        }
    }

    // Pops the finished front, answers its sender with `ok` and starts the next entry. If the
    // queue has already been emptied, it only clears _writing.
    void completeFront(bool ok) {
        _writing = false;
        if (_outbox.empty()) {
            return;
        }
        Outgoing done = std::move(_outbox.front());
        _outbox.pop_front();
        if (done.written) {
            done.written->set_value(ok);
        }
        pump();
    }

    // Used only after the loop has stopped, when no completion handler can still answer the front.
    void failOutbox() {
        while (!_outbox.empty()) {
            // The front may be in flight; its completion handler no longer runs once the loop ended.
            if (_outbox.front().written) {
                _outbox.front().written->set_value(false);
            }
            _outbox.pop_front();
        }
        _writing = false;
    }

    // _aborted is set before the socket closes, so the handlers that now fail reach a silent
    // finish(). The resolver is cancelled, and the TCP socket is shut down and closed without a
    // close frame. The pending operations complete with errors and the loop runs out of work.
    void abort() {
        _aborted = true;
        boost::system::error_code ignored;
        _resolver.cancel();
        if (_stream) {
            beast::get_lowest_layer(*_stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(*_stream).socket().close(ignored);
        }
    }

    // websocket::error::closed means the peer's close frame arrived, so its code and text go to
    // onClose; a peer close of 1000 "bye" becomes onClose(1000, "bye"). Any other error becomes
    // onError with its message. An empty code gives onClose(0, "").
    void finish(const boost::system::error_code& ec) {
        if (ec == websocket::error::closed) {
            const auto& reason = _stream->reason();
            return finish(std::string(), static_cast<int>(reason.code),
                          std::string(reason.reason.c_str()));
        }
        finish(ec ? ec.message() : std::string());
    }

    // The first call wins. It closes the socket through abort() so that the other outstanding
    // operation fails and the loop ends. It answers the queued sends that were never started with
    // false. It reports nothing if the end was an abort requested through stop() or close().
    void finish(const std::string& error, int closeStatus = 0, const std::string& closeReason = {}) {
        if (_finished) {
            return;
        }
        _finished = true;
        _open = false;
        const bool aborted = _aborted;
        if (!_aborted) {
            abort();
        }
        failOutboxExceptInFlight();
        if (aborted) {
            return;
        }
        if (error.empty()) {
            if (_callbacks.onClose) {
                _callbacks.onClose(closeStatus, closeReason);
            }
        } else if (_callbacks.onError) {
            _callbacks.onError(error);
        }
    }

    // The operation in flight still completes (with an error) and answers its own sender.
    void failOutboxExceptInFlight() {
        // The in-flight front stays in the queue because its handler pops it. Popping from the
        // back keeps it at the front.
        const std::size_t keep = _writing ? 1 : 0;
        while (_outbox.size() > keep) {
            if (_outbox.back().written) {
                _outbox.back().written->set_value(false);
            }
            _outbox.pop_back();
        }
    }
};

// An invalid address throws here, before any I/O exists.
WebSocketClient::WebSocketClient(const std::string& serverAddress)
    : _impl(std::make_unique<Impl>(serverAddress)) {}

WebSocketClient::~WebSocketClient() = default;

// The stream created in run() is built from this context, so trust anchors must be added before
// run().
SSL_CTX* WebSocketClient::sslContext() { return _impl->_ssl.native_handle(); }

void WebSocketClient::setVerifyPeer(bool verify) { _impl->_verifyPeer = verify; }

void WebSocketClient::setCallbacks(Callbacks callbacks) { _impl->_callbacks = std::move(callbacks); }

const std::string& WebSocketClient::host() const { return _impl->_address.host; }
const std::string& WebSocketClient::port() const { return _impl->_address.port; }
const std::string& WebSocketClient::path() const { return _impl->_address.path; }

void WebSocketClient::run() { _impl->run(); }

// Blocks until the I/O thread has written the frame or refused it. Called on the run() thread it
// would wait on itself. Returns false at once when the loop is not Running, whether before run()
// or after it ended.
bool WebSocketClient::sendText(const void* data, std::size_t size) {
    auto written = std::make_shared<std::promise<bool>>();
    auto outcome = written->get_future();
    Impl* impl = _impl.get();
    const bool posted = impl->post([impl, data, size, written] {
        impl->enqueue({Impl::Outgoing::Kind::Text, data, size, {}, written});
    });
    if (!posted) {
        return false;
    }
    return outcome.get();
}

// Before run() this only records a stop request, so run() returns without connecting. After the
// loop has ended, post() refuses and nothing happens. `status` is cast to a close code unchecked;
// 1000 is the normal closure.
void WebSocketClient::close(int status, const std::string& reason) {
    Impl* impl = _impl.get();
    {
        std::lock_guard<std::mutex> lock(impl->_mutex);
        if (impl->_phase == Impl::Phase::Idle) {
            impl->_stopRequested = true;
            return;
        }
    }
    websocket::close_reason closeReason(static_cast<websocket::close_code>(status),
                                        beast::string_view(reason));
    impl->post([impl, closeReason] {
        impl->enqueue({Impl::Outgoing::Kind::Close, nullptr, 0, closeReason, nullptr});
    });
}

// Has the same before-run() path as close(). Otherwise abort() runs on the loop, no callback
// fires, and queued sends are answered false in finish() or run().
void WebSocketClient::stop() {
    Impl* impl = _impl.get();
    {
        std::lock_guard<std::mutex> lock(impl->_mutex);
        if (impl->_phase == Impl::Phase::Idle) {
            impl->_stopRequested = true;
            return;
        }
    }
    impl->post([impl] { impl->abort(); });
}

}  // namespace pubsub
}  // namespace vex
