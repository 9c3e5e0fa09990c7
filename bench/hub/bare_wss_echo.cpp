// Beast over Asio and OpenSSL with nothing on top: synchronous echo, one connection.
#include "bare_wss_echo.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <thread>

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {
// Both ends raise their read limit to this value, so one message of up to 64 MiB is accepted. A
// larger message makes the read fail with an exception.
constexpr std::size_t kMaxMessage = 64u * 1024u * 1024u;
}

class BareWssEcho::Impl {
public:
    // Constructing the acceptor with an endpoint opens it, binds it and starts listening on the
    // port the kernel picks for port 0. Because of that, the client can connect and start its TLS
    // handshake here, even before the server thread reaches accept().
    Impl(const std::string& certificatePath, const std::string& keyPath, const std::string& caPath)
        : _serverTls(ssl::context::tls_server),
          _clientTls(ssl::context::tls_client),
          _acceptor(_serverIo, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)),
          _client(_clientIo, _clientTls) {
        // The server context gets its certificate and key before the thread starts, because
        // serve() builds its stream on _serverTls.
        _serverTls.use_certificate_chain_file(certificatePath);
        _serverTls.use_private_key_file(keyPath, ssl::context::pem);
        _clientTls.load_verify_file(caPath);
        const auto port = _acceptor.local_endpoint().port();
        _server = std::thread([this] { serve(); });

        auto& tls = _client.next_layer();
        tls.set_verify_mode(ssl::verify_peer);
        tls.set_verify_callback(ssl::host_name_verification("127.0.0.1"));
        beast::get_lowest_layer(_client).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // This blocks until the server thread answers with its own handshake in serve().
        tls.handshake(ssl::stream_base::client);
        _client.read_message_max(kMaxMessage);
        // With auto-fragmenting off, each message is written as a single frame.
        _client.auto_fragment(false);
        _client.write_buffer_bytes(64 * 1024);
        _client.text(true);
        // The Host value carries the kernel-chosen port read back above.
        _client.handshake("127.0.0.1:" + std::to_string(port), "/");
    }

    // Closing sends a close frame, which makes the server's next read throw and end serve(). Only
    // after that can join() return. Errors are swallowed so the destructor cannot throw.
    ~Impl() {
        boost::system::error_code ignored;
        _client.close(websocket::close_code::normal, ignored);
        if (_server.joinable()) {
            _server.join();
        }
    }

    void roundTrip(const std::string& payload, std::string& echoed) {
        _client.write(net::buffer(payload));
        // The buffer is cleared so that `echoed` holds only this message and not earlier ones.
        _buffer.clear();
        _client.read(_buffer);
        echoed = beast::buffers_to_string(_buffer.data());
    }

private:
    // Serves exactly one connection. The loop ends only through an exception, normally when the
    // client closes.
    void serve() {
        try {
            websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(_acceptor.accept(), _serverTls);
            ws.next_layer().handshake(ssl::stream_base::server);
            ws.read_message_max(kMaxMessage);
            ws.auto_fragment(false);
            ws.accept();
            beast::flat_buffer buffer;
            for (;;) {
                ws.read(buffer);
                // The reply uses the same frame type, text or binary, as the message it received.
                ws.text(ws.got_text());
                ws.write(buffer.data());
                buffer.clear();
            }
        } catch (const std::exception&) {
            // The client closed: the echo is over.
        }
    }

    // Members are initialised in declaration order. The acceptor needs _serverIo, and _client
    // needs _clientIo and _clientTls, so these must stay above them.
    net::io_context _serverIo;
    net::io_context _clientIo;
    ssl::context _serverTls;
    ssl::context _clientTls;
    tcp::acceptor _acceptor;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> _client;
    beast::flat_buffer _buffer;
    std::thread _server;
};

BareWssEcho::BareWssEcho(const std::string& certificatePath, const std::string& keyPath,
                         const std::string& caPath)
    : _impl(std::make_unique<Impl>(certificatePath, keyPath, caPath)) {}

BareWssEcho::~BareWssEcho() = default;

void BareWssEcho::roundTrip(const std::string& payload, std::string& echoed) {
    _impl->roundTrip(payload, echoed);
}
