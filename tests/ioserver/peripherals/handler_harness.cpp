// The in-process request harness and the stand-in commands.
#include "handler_harness.h"

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "IO_server.h"
#include "PeripheralToHandle.h"
#include "sharedServer.h"
#include "zk/raspiperipheral_board.h"

namespace periph {

// Serves requests in-process by filling the shared receive packet and payload buffers that the
// server loop uses, calling processRequest, and copying back the status and the transmitted bytes.
// Data encodes request fields little-endian, and each wider writer is built from the narrower one.
// runSteps drives serve over a script and compares the replies as hex text. freshBoard resets the
// simulated board and empties the five handle maps. StandIns redirects PATH and two environment
// variables to a temporary directory for as long as it lives.
Data& Data::u8(uint8_t v) {
    _bytes.push_back(v);
    return *this;
}
// Low byte first: u16(0x1234) appends 34 then 12.
Data& Data::u16(uint16_t v) {
    return u8(uint8_t(v)).u8(uint8_t(v >> 8));
}
// Two halves, low half first, so u32(0x12345678) yields 78 56 34 12.
Data& Data::u32(uint32_t v) {
    return u16(uint16_t(v)).u16(uint16_t(v >> 16));
}
Data& Data::f32(float v) {
    uint32_t bits = 0;
    memcpy(&bits, &v, sizeof bits);
    return u32(bits);
}
Data& Data::bytes(const Bytes& b) {
    _bytes.insert(_bytes.end(), b.begin(), b.end());
    return *this;
}
Data& Data::text(const std::string& s) {
    _bytes.insert(_bytes.end(), s.begin(), s.end());
    return *this;
}

Answer serve(uint16_t requestId, const Bytes& data) {
    simIOpacket& packet = RcvdPacket;
    packet.requestId = requestId;
    packet.ptrRxPayLoad = PayloadBufferRxBackground;
    packet.ptrTxPayLoad = PayloadBufferTxBackground;
    // Stale bytes beyond the request: a handler that reads past its data would see them.
    memset(PayloadBufferRxBackground, 0xA5, data.size() + 64);
    if (!data.empty()) {
        memcpy(PayloadBufferRxBackground, data.data(), data.size());
    }
    // dataPayloadSize goes in as the request length, and the value left in it after processRequest
    // is used below as the reply length.
    packet.dataPayloadSize = uint32_t(data.size());
    Answer answer;
    // served records only whether processRequest returned 0; the handler's own outcome is in
    // status.
    answer.served = processRequest(&packet) == 0;
    answer.status = packet.status;
    answer.data.assign(PayloadBufferTxBackground,
                       PayloadBufferTxBackground + packet.dataPayloadSize);
    return answer;
}

static std::string hex(const Bytes& bytes) {
    std::ostringstream out;
    for (uint8_t b : bytes) {
        out << std::hex << std::setw(2) << std::setfill('0') << int(b) << ' ';
    }
    return out.str();
}

void runSteps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        const Answer answer = serve(step.requestId, step.data);
        EXPECT_TRUE(answer.served) << step.what;
        EXPECT_EQ(int(answer.status), int(step.status)) << step.what;
        // Comparing hex strings rather than vectors prints both byte sequences on a mismatch, for
        // example "aa bb " against "aa ".
        EXPECT_EQ(hex(answer.data), hex(step.reply)) << step.what;
    }
}

void freshBoard() {
    zk::peripheral::useSimulatedBoard();
    // All five maps are cleared so that a handle stored by one test is not seen by the next.
    for (PeripheralHandleMapType* map : {&digitalIOMap, &PWMMap, &i2cMap, &SPIMap, &sciMap}) {
        for (uint32_t i = 0; i < map->size; ++i) {
            setHandle(i, nullptr, map);
        }
    }
}

StandIns::StandIns() {
    const char* path = getenv("PATH");
    _oldPath = path ? path : "";
    const std::string bin = std::string(ZK_SOURCE_DIR) + "/tests/support/bin";
    setenv("PATH", (bin + ":" + _oldPath).c_str(), 1);
    setenv("ZK_STANDIN_DIR", _dir.path().c_str(), 1);
    unsetenv("ZK_STANDIN_FAIL");
}

StandIns::~StandIns() {
    setenv("PATH", _oldPath.c_str(), 1);
    unsetenv("ZK_STANDIN_DIR");
    unsetenv("ZK_STANDIN_FAIL");
}

std::vector<std::string> StandIns::commands() const {
    // With no log written yet the stream fails, and the list comes back empty.
    std::ifstream log(_dir.file("commands.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

void StandIns::forget() const {
    // Opening with trunc empties the log; the temporary stream closes at the end of the statement.
    std::ofstream(_dir.file("commands.log"), std::ios::trunc);
}

void StandIns::failing(const std::string& prefixes) const {
    setenv("ZK_STANDIN_FAIL", prefixes.c_str(), 1);
}

void StandIns::daemonRunning() const {
    // Creating the empty file is the whole mark.
    std::ofstream(_dir.file("pigpiod.running"));
}

}  // namespace periph
