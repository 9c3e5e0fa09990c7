// nanomsg PAIR transport of the IO server, with the receive state that lets the packet reader take
// a message in pieces of its choosing.
#include "IO_transport.h"

#include <nanomsg/nn.h>
#include <nanomsg/pair.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "IO_packet.h"
#include "sharedServer.h"

namespace {

// Receive state: the current message (zero-copy, owned by nanomsg), how many of its bytes are not
// yet delivered and where the next one is. Either buf is null and received is 0, or buf holds a
// message with `received` bytes left from `previousRead` on.
uint8_T* buf = nullptr;
uint32_T received = 0;
uint32_T previousRead = 0;

// A request is at most one full receive buffer plus its 13 header bytes; a little slack lets an
// oversized request reach the reader, which refuses it cleanly. nanomsg drops larger messages.
constexpr int kReceiveMaxSize = static_cast<int>(MAX_PACKET_SIZE + 65536);

void releaseMessage() {
    if (buf != nullptr) {
        nn_freemsg(buf);
    }
    buf = nullptr;
    received = 0;
    previousRead = 0;
}

void pauseAfterReceiveError() {
    // A persistent error (a closed socket) must not turn the loop into a busy spin.
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

}  // namespace

int bindSocket(int port) {
    char address[30];
    snprintf(address, sizeof address, "tcp://127.0.0.1:%d", port);
    const int sock = nn_socket(AF_SP, NN_PAIR);
    if (sock < 0) {
        fprintf(stderr, "Error opening socket\n");
        exit(-1);
    }
    int maxSize = kReceiveMaxSize;
    nn_setsockopt(sock, NN_SOL_SOCKET, NN_RCVMAXSIZE, &maxSize, sizeof maxSize);
    printf("binding Address:: %s\n", address);
    const int ret = nn_bind(sock, address);
    printf("the bind ret is %d \n", ret);
    fflush(stdout);
    if (ret < 0) {
        fprintf(stderr, "Error binding socket\n");
        exit(-2);
    }
    return sock;
}

int rtIOStreamOpen(int /*a*/, void* /*b*/) {
    args->sock = bindSocket(args->port);
    return 0;
}

int rtIOStreamSend(int /*streamID*/, const void* src, uint32_T size, uint32_T* sizeSent) {
    *sizeSent = 0;
    printf("rtIOStreamSend : sending data ...");
    if (size > 0) {
        // The message is handed over in zero-copy form: nanomsg owns and frees the block.
        void* block = nn_allocmsg(size, 0);
        if (block == nullptr) {
            fprintf(stderr, "Not enough memory\n");
            exit(1);
        }
        memcpy(block, src, size);
        const int sent = nn_send(args->sock, &block, NN_MSG, 0);
        if (sent < 0) {
            fprintf(stderr, "rtIOStreamSend : %s\n", nn_strerror(nn_errno()));
            nn_freemsg(block);
        } else {
            *sizeSent = static_cast<uint32_T>(sent);
        }
    }
    printf("rtIOStreamSend : Sent %d bytes \n", static_cast<int>(*sizeSent));
    return 0;
}

int rtIOStreamRecv(int /*streamID*/, void* dst, uint32_T size, uint32_T* sizeRecvd) {
    *sizeRecvd = 0;
    if (received == 0) {
        releaseMessage();
        void* message = nullptr;
        const int length = nn_recv(args->sock, &message, NN_MSG, 0);
        if (length < 0) {
            const int error = nn_errno();
            if (error != EINTR) {
                fprintf(stderr, "rtIOStreamRecv : %s\n", nn_strerror(error));
                pauseAfterReceiveError();
            }
            return 0;
        }
        if (length == 0) {
            nn_freemsg(message);
            return 0;
        }
        buf = static_cast<uint8_T*>(message);
        received = static_cast<uint32_T>(length);
    }
    const uint32_T n = size < received ? size : received;
    if (n > 0) {
        memcpy(dst, buf + previousRead, n);
    }
    *sizeRecvd = n;
    received -= n;
    previousRead += n;
    if (received == 0) {
        releaseMessage();
    }
    printf("rtIOStreamRecv : received %d bytes \n", static_cast<int>(n));
    return 0;
}

uint32_T rtIOStreamDiscardPending(void) {
    const uint32_T dropped = received;
    releaseMessage();
    return dropped;
}
