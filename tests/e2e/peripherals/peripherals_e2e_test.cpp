// The standard peripherals through the real zkioserver over nanomsg: pins across a wired pair, an
// I2C scan and register round trip, an SPI transfer, serial loopback and PWM through the stand-in
// pigpio commands; the choice of board at start; and bad requests that leave the server serving.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zktest/io_packets.h"
#include "zktest/pair_client.h"
#include "zktest/ports.h"
#include "zktest/process.h"
#include "zktest/temp_dir.h"

using namespace std::chrono_literals;
using zktest::Bytes;
using zktest::Request;
using zktest::Response;

namespace {

// Resolved once from the build-time ZK_BIN_DIR definition, and every test starts this same binary.
const std::string kServer = std::string(ZK_BIN_DIR) + "/zkioserver";
// These programs shadow same-named system commands because start() puts this directory first on
// PATH; the PWM test reads back what they were asked to run.
const std::string kStandIns = std::string(ZK_SOURCE_DIR) + "/tests/support/bin";

// Standard-peripheral request ids.
enum : uint16_t {
    // These are the numbers sent as Request::requestId and checked in each echoed Response. Ids
    // not listed here are not exercised by these tests.
    kConfigurePin = 0,
    kWritePin = 1,
    kReadPin = 2,
    kScanI2c = 6,
    kOpenI2c = 7,
    kRegisterRead = 10,
    kRegisterWrite = 11,
    kConfigurePwm = 27,
    kSetDuty = 29,
    kOpenSpi = 39,
    kWriteReadSpi = 42,
    kOpenSci = 48,
    kSciReceive = 52,
    kSciTransmit = 53,
    kSciStatus = 54,
};

// Builds a request body by appending fields in call order. Each setter returns *this so calls
// chain, as in Fields().u32(20).u8(1).bytes. Field widths and byte order are those of the zktest
// append helpers.
struct Fields {
    Bytes bytes;
    Fields& u8(uint8_t v) { return zktest::appendU8(bytes, v), *this; }
    Fields& u16(uint16_t v) { return zktest::appendU16(bytes, v), *this; }
    Fields& u32(uint32_t v) { return zktest::appendU32(bytes, v), *this; }
    Fields& f32(float v) { return zktest::appendF32(bytes, v), *this; }
    // Appends bytes as they are, with no length in front. Requests that carry a count write it
    // themselves with u32() first.
    Fields& raw(const Bytes& b) { return bytes.insert(bytes.end(), b.begin(), b.end()), *this; }
};

class Peripherals : public ::testing::Test {
protected:
    // Starts the server with the stand-ins first on PATH and the given extra environment.
    void start(std::map<std::string, std::string> environment = {{"ZK_BOARD", "sim"}}) {
        // A fresh port is picked on every start and passed to the server as its only argument.
        port = zktest::freeTcpPort();
        zktest::ChildProcess::Options options;
        options.stdoutPath = dir.file("stdout");
        options.stderrPath = dir.file("stderr");
        // The caller's map is copied first, so PATH and ZK_STANDIN_DIR are always overridden
        // below. ZK_SYSROOT is filled in only when the caller did not give one.
        options.environment = environment;
        const char* path = getenv("PATH");
        options.environment["PATH"] = kStandIns + ":" + (path ? path : "/usr/bin:/bin");
        options.environment["ZK_STANDIN_DIR"] = dir.path();
        // By default the server gets ZK_SYSROOT as kUnsetVariable. The board-choice tests pass
        // their own empty or device-tree root instead.
        if (!options.environment.count("ZK_SYSROOT")) {
            options.environment["ZK_SYSROOT"] = zktest::kUnsetVariable;
        }
        server = zktest::ChildProcess::start({kServer, std::to_string(port)}, options);
        // Waits up to 10 s for the server's bind line on stdout and prints its stderr if the line
        // never comes. The ASSERT only leaves start(), so on a timeout client stays null.
        ASSERT_TRUE(zktest::waitForFileContaining(dir.file("stdout"), "the bind ret is", 10s))
            << zktest::readFile(dir.file("stderr"));
        client = std::make_unique<zktest::PairClient>(port);
    }

    // The running check is made only once a client exists, so a server that failed to come up is
    // not reported twice.
    void TearDown() override {
        if (client) {
            EXPECT_TRUE(server.running()) << "the server must never end on its own";
        }
    }

    // Sends one request and waits up to 10 s for its answer. The answer must echo both ids and
    // have isRawRead 0. With no answer it returns a default Response, so the caller's status and
    // data checks fail rather than the test crashing.
    Response ask(uint16_t id, const Bytes& data) {
        Request request;
        request.requestId = id;
        // Pre-increment makes the first id 1. Being uint8_t, it would wrap after 255 requests, far
        // more than any test here sends.
        request.uniqueId = ++uniqueId;
        request.data = data;
        auto response = zktest::roundTrip(*client, request, 10s);
        EXPECT_TRUE(response) << "no answer to request " << id;
        if (response) {
            EXPECT_EQ(response->uniqueId, request.uniqueId);
            EXPECT_EQ(response->requestId, id);
            EXPECT_EQ(response->isRawRead, 0) << "request " << id << " must be served";
        }
        return response.value_or(Response{});
    }

    // Asks and checks status and data in one line.
    void expect(uint16_t id, const Bytes& data, uint8_t status, const std::string& replyHex) {
        const Response r = ask(id, data);
        EXPECT_EQ(int(r.status), int(status)) << "request " << id;
        EXPECT_EQ(zktest::toHex(r.data), replyHex) << "request " << id;
    }

    // Splits commands.log into one string per line. A last fragment that has no newline is not
    // included.
    std::vector<std::string> commands() {
        std::vector<std::string> lines;
        std::string text = zktest::readFile(dir.file("commands.log"));
        // end is set by the condition on each pass, and start moves just past that newline.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    zktest::TempDir dir;
    int port = 0;
    uint8_t uniqueId = 0;
    zktest::ChildProcess server;
    std::unique_ptr<zktest::PairClient> client;
};

TEST_F(Peripherals, PinDrivenAcrossTheWiredPairIsReadBack) {
    start();
    // Pin 20 is set as an output (1) and pin 21 as an input (0). The simulated board wires the two
    // together, so the level driven on 20 is the one read on 21.
    expect(kConfigurePin, Fields().u32(20).u8(1).bytes, 0, "");
    expect(kConfigurePin, Fields().u32(21).u8(0).bytes, 0, "");
    expect(kWritePin, Fields().u32(20).u8(1).bytes, 0, "");
    expect(kReadPin, Fields().u32(21).bytes, 0, "01");
    expect(kWritePin, Fields().u32(20).u8(0).bytes, 0, "");
    expect(kReadPin, Fields().u32(21).bytes, 0, "00");
    // Pin 50 was never configured, so the status is 1, yet one data byte 00 still comes back.
    expect(kReadPin, Fields().u32(50).bytes, 1, "00");
}

TEST_F(Peripherals, I2cScanAndRegisterRoundTrip) {
    start();
    // Scans bus 1. The simulated board's default devices answer at 0x1D and 0x68, one byte each in
    // the reply.
    expect(kScanI2c, Fields().u8(1).u8(1).bytes, 0, "1d68");
    expect(kOpenI2c, Fields().u8(1).u32(400000).bytes, 0, "");
    // Body: bus 1, address 0x68 as u16, count 4, then the bytes. The count includes the leading
    // register byte 0x3B, so three values 12 34 56 are written.
    expect(kRegisterWrite, Fields().u8(1).u16(0x68).u32(4).raw({0x3B, 0x12, 0x34, 0x56}).bytes, 0,
           "");
    // Reading three bytes from register 0x3B returns the values just written. The next line's
    // address 0x50 has no device and gets status 4 with no data.
    expect(kRegisterRead, Fields().u8(1).u16(0x68).u8(0x3B).u32(3).bytes, 0, "123456");
    expect(kRegisterRead, Fields().u8(1).u16(0x50).u8(0x3B).u32(3).bytes, 4, "");
}

TEST_F(Peripherals, SpiTransferReturnsItsBytes) {
    start();
    // The same byte layout the host builds for "spi open 0" (bus, four pin numbers, then format
    // bytes), but with the speed as u32 1000000.
    expect(kOpenSpi, Fields().raw({0, 10, 9, 11, 8, 1, 1, 8, 0, 1}).u32(1000000).bytes, 0, "");
    // Transfer on bus 0 with chip select 8, then 1, count 5 and the bytes. The reply equals what
    // was sent, byte for byte.
    expect(kWriteReadSpi, Fields().u8(0).u8(8).u8(1).u32(5).raw({0x9F, 0, 0, 0xA5, 0xFF}).bytes, 0,
           "9f0000a5ff");
    // Bus 1 with chip select 18 was never opened, so the status is 2 with no data.
    expect(kWriteReadSpi, Fields().u8(1).u8(18).u8(1).u32(1).raw({1}).bytes, 2, "");
}

TEST_F(Peripherals, SerialTransmitThenReceive) {
    start();
    Fields open;
    // The layout is 1, then rx pin 15 and tx pin 14 as u32, then index 0, then the device name as
    // ASCII. The name is ended by the NUL appended after the loop.
    open.u8(1).u32(15).u32(14).u8(0);
    for (char c : std::string("/dev/serial0")) {
        open.u8(uint8_t(c));
    }
    open.u8(0);
    expect(kOpenSci, open.bytes, 0, "");
    // Before anything is sent, status 32 (0x20) is returned along with a single 0x20 data byte.
    // The host reads 32 as "data not available".
    expect(kSciStatus, Fields().u32(0).bytes, 32, "20");
    expect(kSciTransmit, Fields().u32(0).u32(6).raw({'h', 'e', 'l', 'l', 'o', '\n'}).bytes, 0, "");
    // Asking for exactly the six bytes sent returns them in order.
    expect(kSciReceive, Fields().u32(0).u32(6).bytes, 0, "68656c6c6f0a");
    // With nothing left to read, two bytes are asked for. The status is 32 and the data is
    // zero-filled to the length asked for.
    expect(kSciReceive, Fields().u32(0).u32(2).bytes, 32, "0000");
}

TEST_F(Peripherals, PwmRunsThePigpioCommandsInOrder) {
    start();
    // Pin 18 at 1000 Hz, with the first duty given as a fraction (0.25).
    expect(kConfigurePwm, Fields().u32(18).f32(1000.0f).f32(0.25f).bytes, 0, "");
    // A later duty is given in percent, here 25.0.
    expect(kSetDuty, Fields().u32(18).f32(25.0f).bytes, 0, "");
    // The expected commands are: a pgrep check, then the daemon started with and without sudo,
    // then frequency 1000, range 10000 and duty 2500 (0.25 × 10000). The second "p 18 2500" comes
    // from the set-duty request, since 25 % of 10000 is also 2500.
    EXPECT_EQ(commands(),
              (std::vector<std::string>{"pgrep pigpiod", "sudo pigpiod -b 120", "pigpiod -b 120",
                                        "pigs pfs 18 1000", "pigs prs 18 10000", "pigs p 18 2500",
                                        "pigs p 18 2500"}));
    const std::string out = zktest::readFile(dir.file("stdout"));
    // stdout must log the three configure commands back to back, each with its result 0.
    EXPECT_NE(out.find("pigs pfs 18 1000 -> 0\npigs prs 18 10000 -> 0\npigs p 18 2500 -> 0\n"),
              std::string::npos)
        << out;
}

TEST_F(Peripherals, BadRequestsAreRefusedAndTheServerServesOn) {
    start();
    // A two-byte body, too short for any field after the chip select, is refused with status 2.
    expect(kWriteReadSpi, {0, 8}, 2, "");  // truncated
    // The count is 0xFFFFFFFF but no data bytes follow, so the request is refused with status 2
    // and no reply data.
    expect(kWriteReadSpi, Fields().u8(0).u8(8).u8(1).u32(0xFFFFFFFF).bytes, 2, "");
    // Module and count both at their maximum get status 16 and an empty reply.
    expect(kSciReceive, Fields().u32(0xFFFFFFFF).u32(0xFFFFFFFF).bytes, 16, "");
    // Bus 7 and a count of 100 with only one byte present get status 4.
    expect(kRegisterWrite, Fields().u8(7).u16(0x68).u32(100).raw({1}).bytes, 4, "");
    // Pin 0x7FFFFFFF is refused with status 1.
    expect(kConfigurePin, Fields().u32(0x7FFFFFFF).u8(1).bytes, 1, "");
    // The same scan as in the I2C test still answers normally after every refusal above.
    expect(kScanI2c, Fields().u8(1).u8(1).bytes, 0, "1d68");
}

// Which board serves, and what the server says about it on standard error.
TEST_F(Peripherals, WithoutARaspberryPiTheSimulatedBoardServesWithOneNotice) {
    // An empty root has no device-tree model, and ZK_BOARD is unset, so the server chooses a board
    // itself.
    zktest::TempDir root;
    start({{"ZK_BOARD", zktest::kUnsetVariable}, {"ZK_SYSROOT", root.path()}});
    expect(kScanI2c, Fields().u8(1).u8(1).bytes, 0, "1d68");
    const std::string err = zktest::readFile(dir.file("stderr"));
    // Exactly one line on stderr: the notice about the simulated board.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("simulated board"), std::string::npos) << err;
}

TEST_F(Peripherals, ADeviceTreeNamingARaspberryPiChoosesTheRealBuses) {
    zktest::TempDir root;
    // The model text ends in a NUL byte, written here as part of the file.
    root.write("proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4") + '\0');
    start({{"ZK_BOARD", zktest::kUnsetVariable}, {"ZK_SYSROOT", root.path()}});
    // No /dev/i2c-1 under this root: the real bus cannot be opened.
    expect(kScanI2c, Fields().u8(1).u8(1).bytes, 4, "");
    // On the real board, pin 20 cannot be configured under this root and gets status 1.
    expect(kConfigurePin, Fields().u32(20).u8(1).bytes, 1, "");
    // Choosing the real board from the device tree writes nothing at all to stderr.
    EXPECT_EQ(zktest::readFile(dir.file("stderr")), "");
}

TEST_F(Peripherals, ExplicitChoicesSayNothing) {
    zktest::TempDir root;
    // ZK_BOARD=sim wins over a device tree that names a Raspberry Pi, and no notice is printed.
    root.write("proc/device-tree/model", "Raspberry Pi 5");
    start({{"ZK_BOARD", "sim"}, {"ZK_SYSROOT", root.path()}});
    expect(kScanI2c, Fields().u8(1).u8(1).bytes, 0, "1d68");
    EXPECT_EQ(zktest::readFile(dir.file("stderr")), "");
}

TEST_F(Peripherals, ABoardDescriptionShapesTheSimulatedBoard) {
    // write() returns the file's path. The description puts one device on bus 1 at 0x42 and one on
    // bus 0 at 0x10.
    const std::string description =
        dir.write("board.conf", "i2c.device = 1 0x42\ni2c.device = 0 0x10\n");
    start({{"ZK_BOARD", "sim"}, {"ZK_SIM_BOARD", description}});
    // Only the described devices answer: the default 0x1D and 0x68 are gone.
    expect(kScanI2c, Fields().u8(1).u8(1).bytes, 0, "42");
    expect(kScanI2c, Fields().u8(0).u8(1).bytes, 0, "10");
}

TEST_F(Peripherals, AFaultyBoardDescriptionIsReportedAndTheStandardBoardServes) {
    const std::string description = dir.write("board.conf", "i2c.device = 1 0x42\nwires = 3\n");
    start({{"ZK_BOARD", "sim"}, {"ZK_SIM_BOARD", description}});
    expect(kScanI2c, Fields().u8(1).u8(1).bytes, 0, "1d68");
    const std::string err = zktest::readFile(dir.file("stderr"));
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    EXPECT_NE(err.find("standard simulated board"), std::string::npos) << err;
}

}  // namespace
