// One serial-port suite run against the simulated board and against the linux backend on a
// pseudo-terminal (the kernel here has no UART, but a pty carries bytes and baud settings). The pty
// rig plays the far end: it echoes what the port sent back to it, so both rigs are loopbacks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "zk/raspiperipheral.h"
#include "zk/raspiperipheral_board.h"
#include "zktest/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test parameter builds a fresh rig, which opens the port under test and, when asked, sends
// the port's own output back to it; the fixture owns the rig for one test only.
class SerialRig {
public:
    virtual ~SerialRig() = default;
    // Returns the opened handle, or nullptr when the rig could not be set up; SetUp asserts that
    // it is not null before any port call.
    virtual ZK_Handle_Type open() = 0;
    // Makes what the port transmitted come back to it.
    virtual void loopBack() {}
};

// Keeps the empty loopBack, so on this rig the suite relies on the simulated board itself
// returning every transmitted byte to the same port.
class SimRig : public SerialRig {
public:
    ZK_Handle_Type open() override {
        // The board is chosen before opening, so the path is looked up among the simulated board's
        // serial ports; /dev/serial0 is one of them by default.
        zk::peripheral::useSimulatedBoard();
        return ZK_SCI_Open("/dev/serial0", 1, 15, 14);
    }
};

// A pseudo-terminal; the port under test is its terminal side.
class Pty {
public:
    // Opens, grants and unlocks the master in that order, and only then asks for the terminal's
    // name; if any step fails the name stays empty, and PtyRig::open and LinuxSerial::SetUp both
    // treat an empty name as no pty.
    Pty() {
        _master = posix_openpt(O_RDWR | O_NOCTTY);
        if (_master >= 0 && grantpt(_master) == 0 && unlockpt(_master) == 0) {
            // ptsname returns a static buffer, so the name is copied into the string at once.
            _terminal = ptsname(_master);
        }
    }
    ~Pty() { closeMaster(); }
    const std::string& terminal() const { return _terminal; }
    int master() const { return _master; }
    // Setting the descriptor to -1 makes any later call, including the destructor's, do nothing;
    // tests call it early to hang up the far end.
    void closeMaster() {
        if (_master >= 0) {
            close(_master);
            _master = -1;
        }
    }
    // Everything the port sent, waiting up to `ms` for the first byte.
    Bytes drain(int ms = 2000) {
        Bytes out;
        pollfd p{_master, POLLIN, 0};
        // Only the first poll waits the full `ms`; after a byte has arrived each wait is 50 ms, so
        // draining ends once the line has been quiet that long. With ten bytes written at once,
        // the first poll returns at once, one read takes all ten, the next poll times out, and ten
        // bytes come back. A read of zero or an error, as after a hangup, also ends the loop.
        while (poll(&p, 1, out.empty() ? ms : 50) > 0) {
            uint8_t buf[256];
            const ssize_t n = read(_master, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    void send(const Bytes& bytes) {
        // An assertion in a void helper returns only from send, not from the test, but it still
        // marks the test failed when fewer bytes were written.
        ASSERT_EQ(write(_master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

private:
    int _master = -1;
    std::string _terminal;
};

class PtyRig : public SerialRig {
public:
    ZK_Handle_Type open() override {
        zk::peripheral::useLinuxBoard();
        // An empty terminal name yields nullptr, so SetUp's assertion stops the test before any
        // port call.
        return pty.terminal().empty() ? nullptr : ZK_SCI_Open(pty.terminal().c_str(), 1, 15, 14);
    }
    void loopBack() override {
        // drain waits up to two seconds for what the port sent and writes all of it back through
        // the master, then waits until the terminal side can read it.
        pty.send(pty.drain());
        waitUntilTheTerminalHasInput();
    }
    Pty pty;

private:
    // The kernel hands bytes from the master to the terminal side on a work queue, so they may not
    // be there yet when the write returns; the port under test must find them waiting.
    void waitUntilTheTerminalHasInput() {
        // A second, read-only descriptor on the terminal is opened just to poll it; poll reports
        // readiness without consuming, so the bytes stay for the port. O_NOCTTY keeps the terminal
        // from becoming the test's controlling terminal.
        const int terminal = ::open(pty.terminal().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(terminal, 0);
        pollfd p{terminal, POLLIN, 0};
        // EXPECT rather than ASSERT, so the descriptor is closed even when the bytes never arrive.
        EXPECT_EQ(poll(&p, 1, 2000), 1) << "the looped-back bytes never reached the terminal";
        close(terminal);
    }
};

using RigFactory = std::unique_ptr<SerialRig> (*)();

// Parameterised by a factory rather than a rig, so each test constructs its own rig and, with
// PtyRig, its own pty.
class SerialPort : public ::testing::TestWithParam<RigFactory> {
protected:
    void SetUp() override {
        // The rig is made before the port is opened and lives in the fixture, so a PtyRig's master
        // stays open for the whole test.
        rig = GetParam()();
        port = rig->open();
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override { ZK_SCI_Close(port); }

    Bytes receive(uint32_t length, ZK_SCI_Status_Type expected) {
        // Pre-filled with 0xEE, so any position the port writes, including the zero fill of a
        // short read, shows up as changed; the buffer is returned whatever the status.
        Bytes in(length, 0xEE);
        EXPECT_EQ(ZK_SCI_Receive(port, in.data(), length), expected);
        return in;
    }

    std::unique_ptr<SerialRig> rig;
    ZK_Handle_Type port = nullptr;
};

TEST_P(SerialPort, TransmittedBytesComeBackInOrder) {
    // Checked before any transmit: a freshly opened port has nothing waiting.
    EXPECT_EQ(ZK_SCI_GetStatus(port), ZK_SCI_DATA_NOT_AVAILABLE);
    // Holds NUL, 0xFF, newline, carriage return and 0x03, bytes that a terminal not in raw mode
    // may translate or act on.
    const Bytes out = {'h', 'e', 'l', 'l', 'o', 0x00, 0xFF, '\n', '\r', 0x03};
    ASSERT_EQ(ZK_SCI_Transmit(port, out.data(), uint32_t(out.size())), ZK_SCI_SUCCESS);
    rig->loopBack();
    EXPECT_EQ(ZK_SCI_GetStatus(port), ZK_SCI_SUCCESS) << "bytes wait";
    // Reading 4 and then 6 of the 10 bytes shows that the first receive leaves the rest queued in
    // order.
    EXPECT_EQ(receive(4, ZK_SCI_SUCCESS), (Bytes{'h', 'e', 'l', 'l'}));
    EXPECT_EQ(receive(6, ZK_SCI_SUCCESS), (Bytes{'o', 0x00, 0xFF, '\n', '\r', 0x03}))
        << "raw mode: no byte is translated or swallowed";
    // All ten bytes are consumed, so nothing is waiting again.
    EXPECT_EQ(ZK_SCI_GetStatus(port), ZK_SCI_DATA_NOT_AVAILABLE);
}

TEST_P(SerialPort, ShortReceiveSaysSoAndZeroFillsTheRest) {
    const Bytes out = {1, 2, 3};
    ASSERT_EQ(ZK_SCI_Transmit(port, out.data(), 3), ZK_SCI_SUCCESS);
    rig->loopBack();
    // Six bytes asked for, three waiting: the three arrive, the other three are zeros rather than
    // the 0xEE fill, and the status reports the shortfall.
    EXPECT_EQ(receive(6, ZK_SCI_DATA_NOT_AVAILABLE), (Bytes{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(receive(2, ZK_SCI_DATA_NOT_AVAILABLE), Bytes(2, 0)) << "an empty line";
    // A zero-length receive succeeds even with nothing waiting, and the result is empty.
    EXPECT_EQ(receive(0, ZK_SCI_SUCCESS), Bytes{});
}

TEST_P(SerialPort, SettingsFollowTheUartRules) {
    // Standard rates from 50 up to 4000000 are accepted; zero, a rate between standard values such
    // as 12345, and anything above 4000000 are refused with ZK_SCI_BUS_ERROR.
    const struct {
        uint32_t baud;
        ZK_SCI_Status_Type expected;
    } rates[] = {{9600, ZK_SCI_SUCCESS},     {115200, ZK_SCI_SUCCESS}, {50, ZK_SCI_SUCCESS},
                 {4000000, ZK_SCI_SUCCESS},  {0, ZK_SCI_BUS_ERROR},    {12345, ZK_SCI_BUS_ERROR},
                 {4000001, ZK_SCI_BUS_ERROR}};
    for (const auto& r : rates) {
        EXPECT_EQ(ZK_SCI_SetBaudrate(port, r.baud), r.expected) << r.baud;
    }
    // Data bits 5 to 8, parity codes 0 to 2 and stop-bit codes 1 and 3 pass; each refused row
    // changes a single field from 8/0/1, so its failure message points at that field.
    const struct {
        uint8_t bits, parity, stop;
        ZK_SCI_Status_Type expected;
    } frames[] = {
        {8, 0, 1, ZK_SCI_SUCCESS},   {7, 1, 3, ZK_SCI_SUCCESS},   {5, 2, 1, ZK_SCI_SUCCESS},
        {4, 0, 1, ZK_SCI_BUS_ERROR}, {9, 0, 1, ZK_SCI_BUS_ERROR}, {8, 3, 1, ZK_SCI_BUS_ERROR},
        {8, 0, 0, ZK_SCI_BUS_ERROR}, {8, 0, 2, ZK_SCI_BUS_ERROR}, {8, 0, 4, ZK_SCI_BUS_ERROR}};
    for (const auto& f : frames) {
        EXPECT_EQ(ZK_SCI_SetFrameFormat(port, f.bits, static_cast<ZK_SCI_Parity_Type>(f.parity),
                                        static_cast<ZK_SCI_StopBits_Type>(f.stop)),
                  f.expected)
            << int(f.bits) << " bits, parity " << int(f.parity) << ", stop code " << int(f.stop);
    }
    // RTS/CTS and no flow control are both accepted on either rig, and the value 2, which is
    // neither, is refused.
    EXPECT_EQ(ZK_SCI_ConfigureHardwareFlowControl(port, ZK_SCI_FLOWCONTROL_RTS_CTS, 17, 16),
              ZK_SCI_SUCCESS);
    EXPECT_EQ(ZK_SCI_ConfigureHardwareFlowControl(port, ZK_SCI_FLOWCONTROL_NONE, 17, 16),
              ZK_SCI_SUCCESS);
    EXPECT_EQ(ZK_SCI_ConfigureHardwareFlowControl(
                  port, static_cast<ZK_SCI_HardwareFlowControl_Type>(2), 17, 16),
              ZK_SCI_BUS_ERROR);
    // A break succeeds on both rigs.
    EXPECT_EQ(ZK_SCI_SendBreak(port), ZK_SCI_SUCCESS);
}

TEST_P(SerialPort, AClosedPortIsRefused) {
    // The test closes the port itself, then checks that transmit and settings calls alike refuse
    // the closed handle.
    ZK_SCI_Close(port);
    const uint8_t byte = 1;
    EXPECT_EQ(ZK_SCI_Transmit(port, &byte, 1), ZK_SCI_BUS_ERROR);
    EXPECT_EQ(ZK_SCI_SetBaudrate(port, 9600), ZK_SCI_BUS_ERROR);
    // Cleared after the test's own close so that TearDown is not handed the closed handle.
    port = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, SerialPort,
    ::testing::Values<RigFactory>([] { return std::unique_ptr<SerialRig>(new SimRig); },
                                  [] { return std::unique_ptr<SerialRig>(new PtyRig); }),
    [](const ::testing::TestParamInfo<RigFactory>& info) {
        // Names follow the order of Values: index 0 is the simulated factory and any other index
        // is called LinuxPty, so a third factory needs its own name here.
        return info.index == 0 ? std::string("Sim") : std::string("LinuxPty");
    });

// What only the real backend can show: settings reach the terminal, module numbers and device
// names go through the system root, and a far end that hangs up does not hang the port.
class LinuxSerial : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the Linux backend is used, and every test opens the pty terminal by path.
        zk::peripheral::useLinuxBoard();
        ASSERT_FALSE(pty.terminal().empty()) << "no pseudo-terminal";
    }
    // ZK_SYSROOT is process-wide, so it is removed after each test to keep the sysroot test's root
    // from reaching later tests.
    void TearDown() override { unsetenv("ZK_SYSROOT"); }

    termios settings() {
        termios t{};
        // Terminal attributes belong to the device, so a separate descriptor sees what the port
        // under test set; a zeroed termios comes back if the open fails.
        const int fd = open(pty.terminal().c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(tcgetattr(fd, &t), 0);
        close(fd);
        return t;
    }

    Pty pty;
};

TEST_F(LinuxSerial, SettingsReachTheTerminal) {
    ZK_Handle_Type port = ZK_SCI_Open(pty.terminal().c_str(), 1, 15, 14);
    ASSERT_NE(port, nullptr);
    // 57600 baud, 7 data bits, odd parity, two stop bits and RTS/CTS are set together, then read
    // back from the terminal.
    ASSERT_EQ(ZK_SCI_SetBaudrate(port, 57600), ZK_SCI_SUCCESS);
    ASSERT_EQ(ZK_SCI_SetFrameFormat(port, 7, ZK_SCI_PARITY_ODD, ZK_SCI_STOPBITS_2), ZK_SCI_SUCCESS);
    ASSERT_EQ(ZK_SCI_ConfigureHardwareFlowControl(port, ZK_SCI_FLOWCONTROL_RTS_CTS, 17, 16),
              ZK_SCI_SUCCESS);
    termios t = settings();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B57600));
    // A pty keeps the stop bits but forces 8 data bits without parity, so only those show here.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw";

    // Switching to one stop bit clears CSTOPB, while the refused 12345 leaves the earlier 57600 in
    // place.
    ASSERT_EQ(ZK_SCI_SetFrameFormat(port, 8, ZK_SCI_PARITY_NONE, ZK_SCI_STOPBITS_1),
              ZK_SCI_SUCCESS);
    ASSERT_EQ(ZK_SCI_SetBaudrate(port, 12345), ZK_SCI_BUS_ERROR);
    t = settings();
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600)) << "a refused rate changes nothing";
    ZK_SCI_Close(port);
}

TEST_F(LinuxSerial, ModuleNumbersAndNamesAreLookedUpUnderTheSystemRoot) {
    // A temporary root holds dev/serial3 as a link to the pty terminal, and ZK_SYSROOT points the
    // backend at that root.
    zktest::TempDir root;
    ASSERT_EQ(system(("mkdir -p " + root.path() + "/dev").c_str()), 0);
    ASSERT_EQ(symlink(pty.terminal().c_str(), (root.path() + "/dev/serial3").c_str()), 0);
    setenv("ZK_SYSROOT", root.path().c_str(), 1);

    const uint8_t module = 3;
    // With 0 in place of 1, the first argument is taken as a module number, here 3, which the test
    // expects to resolve to dev/serial3 under the root.
    ZK_Handle_Type byNumber = ZK_SCI_Open(&module, 0, 15, 14);
    ASSERT_NE(byNumber, nullptr);
    const uint8_t byte = 0x42;
    ASSERT_EQ(ZK_SCI_Transmit(byNumber, &byte, 1), ZK_SCI_SUCCESS);
    // The byte arriving at the master shows that the number led through the link to this pty.
    EXPECT_EQ(pty.drain(), Bytes{0x42});
    ZK_SCI_Close(byNumber);

    // The same device by name: /dev/serial3 is taken relative to the root, not from the real /dev.
    ZK_Handle_Type byName = ZK_SCI_Open("/dev/serial3", 1, 15, 14);
    EXPECT_NE(byName, nullptr);
    ZK_SCI_Close(byName);
    EXPECT_EQ(ZK_SCI_Open(pty.terminal().c_str(), 1, 15, 14), nullptr)
        << "the terminal's own path is not under the system root";
}

TEST_F(LinuxSerial, OpeningDiscardsWhatWaitedAndAHungUpLineEndsAReceive) {
    // Three bytes are written while the first port is open; opening a second port on the same
    // terminal must discard them, so the second port finds nothing waiting.
    ZK_Handle_Type first = ZK_SCI_Open(pty.terminal().c_str(), 1, 15, 14);
    ASSERT_NE(first, nullptr);
    pty.send({9, 9, 9});
    ZK_Handle_Type second = ZK_SCI_Open(pty.terminal().c_str(), 1, 15, 14);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ZK_SCI_GetStatus(second), ZK_SCI_DATA_NOT_AVAILABLE);
    ZK_SCI_Close(first);

    pty.send({7});
    // One byte, then a hangup: the four-byte receive must return rather than block, with one of
    // the two statuses.
    pty.closeMaster();
    Bytes in(4, 0xEE);
    const ZK_SCI_Status_Type status = ZK_SCI_Receive(second, in.data(), 4);
    EXPECT_TRUE(status == ZK_SCI_DATA_NOT_AVAILABLE || status == ZK_SCI_BUS_ERROR) << status;
    // The byte 7 may or may not reach in[0], so only later positions are checked; they must be
    // zero-filled, not left at 0xEE.
    EXPECT_EQ(in[1], 0);
    EXPECT_EQ(in[3], 0);
    ZK_SCI_Close(second);
}

}  // namespace
