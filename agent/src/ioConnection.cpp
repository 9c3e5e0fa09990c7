// The agent's nanomsg PAIR link to zkioserver.
#include "agent/ioConnection.h"

#include <nanomsg/nn.h>
#include <nanomsg/pair.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "rpishared/zklogger.h"

namespace {

const char kGoodbye[] = "cl closed";  // with its terminating zero: the 10 bytes the server drops

int setIntOption(int socket, int option, int value) {
    return nn_setsockopt(socket, NN_SOL_SOCKET, option, &value, sizeof value);
}

}  // namespace

ioConnection::~ioConnection() {
    if (_sockfd != -1) {
        discardSocket();
    }
}

bool ioConnection::connect() {
    // A second socket beside an open one would be a second peer of a PAIR server that serves
    // only one, and the first would never be closed: say goodbye to it first.
    if (_sockfd != -1) {
        close();
        if (_sockfd != -1) {
            discardSocket();
        }
    }
    _sockfd = nn_socket(AF_SP, NN_PAIR);
    if (_sockfd < 0) {
        const int error = nn_errno();
        zkdebug::print(zklogger(), "\n Connect failed. sockfd=%, endpoint=%, errno=%\n", _sockfd,
                       _endpointId, nn_strerror(error));
        _sockfd = -1;
        return false;
    }
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(kServerPort);
    _endpointId = nn_connect(_sockfd, endpoint.c_str());
    if (_endpointId < 0) {
        const int error = nn_errno();
        zkdebug::print(zklogger(), "\n Connect failed. sockfd=%, endpoint=%, errno=%\n", _sockfd,
                       _endpointId, nn_strerror(error));
        // The socket has no endpoint and nobody else knows it: close it rather than keep a
        // half-open connection that reports itself as open.
        discardSocket();
        return false;
    }
    setIntOption(_sockfd, NN_SNDTIMEO, _sendTimeoutMs);
    setIntOption(_sockfd, NN_RCVTIMEO, _recvTimeoutMs);
    setIntOption(_sockfd, NN_RECONNECT_IVL, _reconnectIntervalMs);
    setIntOption(_sockfd, NN_RCVMAXSIZE, _recvMaxSize);
    zkdebug::print(zklogger(), "\n Connection Success! \n");
    return true;
}

void ioConnection::close() {
    if (_sockfd == -1) {
        return;
    }
    nn_send(_sockfd, kGoodbye, sizeof kGoodbye, 0);
    const int shutdownResult = nn_shutdown(_sockfd, _endpointId);
    if (shutdownResult < 0) {
        zkdebug::print(zklogger(), "nn_shutdown returns:% with error no:% )\n", shutdownResult,
                       errno);
        // Closing the socket removes the endpoint as well; keeping a socket that can no longer
        // be shut down would leave the board busy for every later discovery.
        discardSocket();
        return;
    }
    discardSocket();
}

void ioConnection::discardSocket() {
    const int closeResult = nn_close(_sockfd);
    if (closeResult < 0) {
        zkdebug::print(zklogger(), "nn_close returns:% with error no:% \n ", closeResult, errno);
    }
    _sockfd = -1;
    _endpointId = -1;
}

int ioConnection::write(const void* data, int len) {
    if (_sockfd == -1) {
        zkdebug::print(zklogger(), "socket write: _sockfd == -1");
        return -1;
    }
    const int sent = nn_send(_sockfd, data, static_cast<size_t>(len), 0);
    if (sent >= 0) {
        return sent;
    }
    const int error = errno;
    zkdebug::print(zklogger(), "nn_send error :% \n", error);
    if (error == ETIMEDOUT) {
        zkdebug::print(zklogger(), "nn_send timed out \n");
    }
    return -1;
}

int ioConnection::read(void* dst) {
    if (_sockfd == -1) {
        zkdebug::print(zklogger(), "socket read: _sockfd == -1");
        return -1;
    }
    void* message = nullptr;
    const int received = nn_recv(_sockfd, &message, NN_MSG, 0);
    const int error = errno;
    if (_recvTimeoutMs != kDefaultRecvTimeoutMs) {
        zkdebug::print(zklogger(), "reset recv timeout\n");
        setIntOption(_sockfd, NN_RCVTIMEO, kDefaultRecvTimeoutMs);
        _recvTimeoutMs = kDefaultRecvTimeoutMs;
    }
    if (received >= 0) {
        // NN_RCVMAXSIZE keeps longer messages off this socket; the check keeps the caller's
        // buffer safe should that option ever not hold.
        if (received > _recvMaxSize) {
            nn_freemsg(message);
            zkdebug::print(zklogger(), "nn_recv message of % bytes refused\n", received);
            return -1;
        }
        std::memcpy(dst, message, static_cast<size_t>(received));
        nn_freemsg(message);
        return received;
    }
    zkdebug::print(zklogger(), "nn_recv error :% \n", error);
    if (error == ETIMEDOUT) {
        zkdebug::print(zklogger(), "nn_recv timed out \n");
    }
    return -1;
}

int ioConnection::setRecvTimeout(int ms) {
    const int result = setIntOption(_sockfd, NN_RCVTIMEO, ms);
    if (result >= 0) {
        _recvTimeoutMs = ms;
    } else {
        zkdebug::print(zklogger(), "failed to set recv timeout - error %\n", errno);
    }
    return result;
}
