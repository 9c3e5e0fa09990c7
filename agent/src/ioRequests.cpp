// Requests on the IO connection: open and close it, relay an IO packet, set the next read's
// time-out. The connection's mutex is taken around each single call, never across a whole
// exchange, so the heartbeat can close the connection between a request's write and its read.
#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

#include "agent/base64Text.h"
#include "requestActions.h"
#include "rpishared/zklogger.h"

namespace {

// A response packet without data is 10 bytes; anything of 8 bytes or fewer cannot be one.
constexpr int kShortestForwardedAnswer = 9;

// Decodes a Base64 payload, logging a refusal under `what`; false when it is malformed.
bool decodePayload(const std::string& payload, const char* what, std::vector<uint8_t>& bytes) {
    try {
        bytes = decodeBase64Payload(payload);
        return true;
    } catch (const std::exception& e) {
        zkdebug::print(zklogger(), what, e.what());
    } catch (...) {
        zkdebug::print(zklogger(), what, "unknown error");
    }
    return false;
}

uint32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool openIoConnection(const requestContext& context, const std::string&) {
    bool connected = false;
    {
        std::lock_guard<std::mutex> lock(context.io._mutex);
        connected = context.io.connect();
    }
    if (!connected) {
        zkdebug::print(zklogger(), "Fail to connect to IO server\n");
    }
    context.client.sendByte(connected ? 0 : 1);
    return true;
}

bool closeIoConnection(const requestContext& context, const std::string&) {
    std::lock_guard<std::mutex> lock(context.io._mutex);
    context.io.close();
    return true;
}

bool forwardIoPacket(const requestContext& context, const std::string& payload) {
    std::vector<uint8_t> packet;
    if (!decodePayload(payload, "invalid payload - %\n", packet)) {
        return false;
    }
    // An empty message is no packet: the server would drop it and the read below would hold the
    // connection for its whole time-out waiting for an answer that never comes.
    if (packet.empty()) {
        zkdebug::print(zklogger(), "invalid payload - %\n", "empty packet");
        return false;
    }
    {
        zklogger log;
        zkdebug::print(log, "cmd = ");
        for (uint8_t byte : packet) {
            zkdebug::print(log, "% ", static_cast<unsigned>(byte));
        }
        zkdebug::print(log, "\n");
    }
    int written = 0;
    {
        std::lock_guard<std::mutex> lock(context.io._mutex);
        written = context.io.write(packet.data(), static_cast<int>(packet.size()));
    }
    if (written == -1) {
        zkdebug::print(zklogger(), "Fail to send command to IO server\n");
        return false;
    }
    int received = 0;
    {
        std::lock_guard<std::mutex> lock(context.io._mutex);
        received = context.io.read(context.buffer.get());
    }
    if (received >= kShortestForwardedAnswer) {
        const unsigned char* answer = context.buffer.get();
        zkdebug::print(zklogger(), "payload_size: % -> % % % %\n", littleEndian32(answer + 1),
                       static_cast<unsigned>(answer[1]), static_cast<unsigned>(answer[2]),
                       static_cast<unsigned>(answer[3]), static_cast<unsigned>(answer[4]));
        context.client.sendByteArray(answer, static_cast<size_t>(received));
    }
    return true;
}

bool setIoReceiveTimeout(const requestContext& context, const std::string& payload) {
    std::vector<uint8_t> bytes;
    if (!decodePayload(payload, "invalid payload set timeout - %\n", bytes)) {
        return false;
    }
    if (bytes.size() != 4) {
        zkdebug::print(zklogger(), "invalid payload set timeout - only % byte\n", bytes.size());
        return false;
    }
    const uint32_t milliseconds = littleEndian32(bytes.data());
    // nanomsg reads a negative time-out as "wait for ever": a value past INT_MAX would hang the
    // next IO read, holding the connection's lock, so it is refused rather than wrapped.
    if (milliseconds > static_cast<uint32_t>(INT_MAX)) {
        zkdebug::print(zklogger(), "invalid payload set timeout - % out of range\n", milliseconds);
        return false;
    }
    zkdebug::print(zklogger(), "set recv timeout to %\n", milliseconds);
    {
        std::lock_guard<std::mutex> lock(context.io._mutex);
        context.io.setRecvTimeout(static_cast<int>(milliseconds));
    }
    context.client.sendByte(0);
    return true;
}
