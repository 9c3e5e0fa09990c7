// The cost of serving standard-peripheral requests in the server's thread: request decoding,
// handle lookup, the driver library's checks and lock, and the simulated board. Beside them, the
// PWM requests, which run pigpio commands through the shell: each costs whole process starts, and
// the server serves nothing else meanwhile.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "IO_requestIds.h"
#include "IO_server.h"
#include "PeripheralToHandle.h"
#include "sharedServer.h"
#include "zk/raspiperipheral_board.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends `v` little-endian. For example, 400000 (0x00061A80) becomes 0x80, 0x1A, 0x06, 0x00.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}

// Fills the global received packet and copies `data` into the background receive buffer. It then
// runs the request synchronously and returns its status. Each call overwrites the previous
// request.
uint8_t serve(uint16_t id, const Bytes& data) {
    RcvdPacket.requestId = id;
    RcvdPacket.ptrRxPayLoad = PayloadBufferRxBackground;
    RcvdPacket.ptrTxPayLoad = PayloadBufferTxBackground;
    if (!data.empty()) {
        memcpy(PayloadBufferRxBackground, data.data(), data.size());
    }
    RcvdPacket.dataPayloadSize = uint32_t(data.size());
    processRequest(&RcvdPacket);
    return RcvdPacket.status;
}

// Switches to the simulated board and clears every handle in all five peripheral maps. This stops
// a benchmark from inheriting buses or pins opened by an earlier one.
void freshBoard() {
    zk::peripheral::useSimulatedBoard();
    for (PeripheralHandleMapType* map : {&digitalIOMap, &PWMMap, &i2cMap, &SPIMap, &sciMap}) {
        for (uint32_t i = 0; i < map->size; ++i) {
            setHandle(i, nullptr, map);
        }
    }
}

void BM_DigitalWriteThenRead(benchmark::State& state) {
    freshBoard();
    serve(CONFIGUREDIGITALPIN, {20, 0, 0, 0, 1});
    serve(CONFIGUREDIGITALPIN, {21, 0, 0, 0, 0});
    uint8_t level = 0;
    for (auto _ : state) {
        serve(WRITEDIGITALPIN, {20, 0, 0, 0, level});
        serve(READDIGITALPIN, {21, 0, 0, 0});
        // Toggling between 0 and 1 makes each write change the level.
        level ^= 1;
    }
}
BENCHMARK(BM_DigitalWriteThenRead);

// 112 zero-length probes, each through the driver library's lock and handle check.
void BM_I2cScan(benchmark::State& state) {
    freshBoard();
    for (auto _ : state) {
        serve(SCANI2CBUS, {1, 1});
    }
}
BENCHMARK(BM_I2cScan);

void BM_I2cRegisterRead(benchmark::State& state) {
    freshBoard();
    Bytes open = {1};
    put32(open, 400000);
    serve(OPENI2CBUS, open);
    Bytes read = {1, 0x68, 0, 0x10};
    // The read length comes from the benchmark argument, 2 or 256, and is appended as four
    // little-endian bytes.
    put32(read, uint32_t(state.range(0)));
    for (auto _ : state) {
        serve(REGISTERI2CREAD, read);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_I2cRegisterRead)->Arg(2)->Arg(256);

void BM_SpiTransfer(benchmark::State& state) {
    freshBoard();
    Bytes open = {0, 10, 9, 11, 8, 1, 1, 8, 0, 1};
    put32(open, 1000000);
    serve(OPENSPI, open);
    const uint32_t length = uint32_t(state.range(0));
    Bytes transfer = {0, 8, 1};
    put32(transfer, length);
    transfer.resize(transfer.size() + length, 0x5A);
    // A second argument of zero selects the plain transfer. A non-zero one selects the multi-byte
    // request, and its value replaces the last payload byte. For example, with {4096, 255} the
    // last of 4096 0x5A bytes becomes 255.
    const uint16_t id = state.range(1) ? WRITEREADSPIMULTIBYTE : WRITEREADSPI;
    if (state.range(1)) {
        transfer.back() = uint8_t(state.range(1));
    }
    for (auto _ : state) {
        serve(id, transfer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_SpiTransfer)->Args({16, 0})->Args({4096, 0})->Args({4096, 2})->Args({4096, 255});

void BM_SerialTransmitThenReceive(benchmark::State& state) {
    freshBoard();
    Bytes open = {1, 15, 0, 0, 0, 14, 0, 0, 0, 0};
    // The device path is appended as raw characters, with no terminator.
    for (char c : std::string("/dev/serial0")) {
        open.push_back(uint8_t(c));
    }
    serve(OPENSCIBUS, open);
    const uint32_t length = uint32_t(state.range(0));
    Bytes transmit = {0, 0, 0, 0};
    put32(transmit, length);
    transmit.resize(transmit.size() + length, 'x');
    Bytes receive = {0, 0, 0, 0};
    put32(receive, length);
    for (auto _ : state) {
        serve(SCITRASMIT, transmit);
        serve(SCIRECEIVE, receive);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_SerialTransmitThenReceive)->Arg(16)->Arg(4096);

// Each set runs one `pigs` through popen and a shell; a configure runs four to six commands.
void BM_PwmSetDutyCycle(benchmark::State& state) {
    freshBoard();
    // Putting ZK_STANDIN_BIN first on PATH makes the shell find the `pigs` in that directory
    // before any other.
    setenv("PATH", (std::string(ZK_STANDIN_BIN) + ":" + getenv("PATH")).c_str(), 1);
    unsetenv("ZK_STANDIN_DIR");
    Bytes configure = {18, 0, 0, 0};
    float hz = 1000.0f, duty = 0.5f;
    uint32_t bits;
    // The float's IEEE bits are copied into an integer and then written little-endian by put32.
    memcpy(&bits, &hz, 4);
    put32(configure, bits);
    memcpy(&bits, &duty, 4);
    put32(configure, bits);
    // If configuring fails, the benchmark is marked with an error and no iterations are measured.
    if (serve(CONFIGUREPWMPIN, configure) != 0) {
        state.SkipWithError("PWM configure failed");
        return;
    }
    Bytes set = {18, 0, 0, 0};
    float percent = 25.0f;
    memcpy(&bits, &percent, 4);
    put32(set, bits);
    for (auto _ : state) {
        serve(SETDUTYCYCLE, set);
    }
}
// Milliseconds suit this benchmark, since each iteration starts processes.
BENCHMARK(BM_PwmSetDutyCycle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
