// Friendly forms become the IO server's request layouts byte for byte, bad words are refused
// before anything is sent, and answers read back as sentences or failures.
#include <gtest/gtest.h>

#include "IO_requestIds.h"
#include "zk/host/HostError.h"
#include "zk/host/PeripheralCommands.h"

namespace {

using namespace zk::host;
using zk::io::fromHex;
using zk::io::Response;
using zk::io::toHex;
using Family = PeripheralCommand::Family;

// Splits on single spaces only and drops empty words, with no quoting. That is enough for the
// fixed phrases in these tables.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

struct PacketCase {
    const char* words;
    uint16_t requestId;
    // Spaces in the hex are only for readability. Both sides are compared as toHex(fromHex(...)).
    const char* data;  // hexadecimal
};

TEST(PeripheralCommands, BuildTheRequestLayouts) {
    // Numbers are little-endian. Pin 20 is 14000000, and "0x15" is accepted as 21. In "pwm start
    // 18 1000 25", 1000.0f is 00007a44 and the duty 25 % is sent as 0.25f, 0000803e. "pwm duty 18
    // 25" sends 25.0f, 0000c841.
    const PacketCase cases[] = {
        // pins: pin uint32, then the request's own fields
        {"pin mode 20 out", CONFIGUREDIGITALPIN, "14000000 01"},
        {"pin mode 21 in", CONFIGUREDIGITALPIN, "15000000 00"},
        {"pin write 20 1", WRITEDIGITALPIN, "14000000 01"},
        {"pin read 0x15", READDIGITALPIN, "15000000"},
        {"pin release 49", UNCONFIGUREDIGITALPIN, "31000000"},
        {"pin reset", RESETALLDIGITALPINS, ""},
        // PWM: the first duty as a fraction, later ones in percent (floats, little-endian)
        {"pwm start 18 1000 25", CONFIGUREPWMPIN, "12000000 00007a44 0000803e"},
        {"pwm duty 18 25", SETDUTYCYCLE, "12000000 0000c841"},
        {"pwm freq 18 999.9", SETFREQUENCY, "12000000 9af97944"},
        {"pwm stop 18", STOPPWM, "12000000"},
        {"pwm state 18", GETPWMOUTPUTSTATUS, "12000000"},
        {"pwm reset", RESETALLPWMPINS, ""},
        // I2C: bus uint8, address uint16, register uint8, counts uint32
        {"i2c scan 1", SCANI2CBUS, "01 01"},
        {"i2c open 1", OPENI2CBUS, "01 a0860100"},
        {"i2c open 1 400000", OPENI2CBUS, "01 801a0600"},
        {"i2c speed 0 100000", SETI2CBUSSPEED, "00 a0860100"},
        {"i2c write 1 0x68 10 2a", RAWI2CWRITE, "01 6800 02000000 102a"},
        {"i2c read 1 0x68 3", RAWI2CREAD, "01 6800 03000000"},
        {"i2c writereg 1 0x68 0x10 2a2b", REGISTERI2CWRITE, "01 6800 03000000 102a2b"},
        {"i2c readreg 1 0x1d 0x10 2", REGISTERI2CREAD, "01 1d00 10 02000000"},
        {"i2c close 1", CLOSEI2CBUS, "01"},
        // SPI: the header's standard pins unless told otherwise; MSB first by default
        {"spi open 0", OPENSPI, "00 0a 09 0b 08 01 01 08 00 01 20a10700"},
        {"spi open 1 mode=3 hz=1000000 bits=16 cs=17 lsb", OPENSPI,
         "01 14 13 15 11 01 01 10 03 00 40420f00"},
        {"spi format 0 bits=8 mode=1", SETFORMATSPI, "00 08 01 01"},
        {"spi speed 1 2000000", SETBUSSPEEDSPI, "01 80841e00"},
        {"spi transfer 0 01 02 ff", WRITEREADSPI, "00 08 01 03000000 0102ff"},
        {"spi transfer 1 cs=17 a5", WRITEREADSPI, "01 11 01 01000000 a5"},
        {"spi close 0", CLOSESPI, "00 0a 09 0b 08"},
        // serial: module uint32 everywhere but the open, which names a device
        {"serial open /dev/ttyS0", OPENSCIBUS, "01 0f000000 0e000000 00 2f6465762f747479533000"},
        {"serial open /dev/ttyUSB0 index=3 rx=5 tx=6", OPENSCIBUS,
         "01 05000000 06000000 03 2f6465762f74747955534230 00"},
        {"serial baud 3 115200", SETSCIBAUDRATE, "03000000 00c20100"},
        {"serial format 0 8 none 1", SETSCIFRAMEFORMAT, "00000000 08 00 01"},
        {"serial format 0 7 even 2", SETSCIFRAMEFORMAT, "00000000 07 01 03"},
        {"serial flow 0 rtscts", CONFIGURESCIHARDWAREFLOWCONTROL, "00000000 01 11000000 10000000"},
        {"serial write 0 68 69", SCITRASMIT, "00000000 02000000 6869"},
        {"serial read 0 2", SCIRECEIVE, "00000000 02000000"},
        {"serial status 9", GETSCISTATUS, "09000000"},
        {"serial break 0", SCISENDBREAK, "00000000"},
        {"serial close 0", SCICLOSE, "00000000"},
    };
    // I2C open defaults to 100000 Hz (a0860100), and 400000 is 801a0600. writereg's count 3
    // includes the register byte, while readreg puts the register byte before the count. SPI open
    // defaults to 500000 Hz (20a10700) with pins 0a 09 0b and cs 08. "lsb" turns the last format
    // byte from 01 to 00.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const PeripheralCommand command = buildPeripheralCommand(split(c.words));
        EXPECT_EQ(command.request.requestId, c.requestId);
        // For serial: 115200 is 00c20100, stop bits 1 and 2 are sent as 01 and 03, even parity is
        // 01, and rtscts adds pins 17 and 16 as u32.
        EXPECT_EQ(toHex(command.request.data), toHex(fromHex(c.data)));
        EXPECT_EQ(command.request.isRawRead, 0);
    }
}

TEST(PeripheralCommands, RefuseBadWordsNamingThem) {
    // Out-of-range numbers name their range, even 4294967296, which does not fit 32 bits. Negative
    // and non-numeric words are quoted back. Unknown or repeated key=value options are named.
    const std::pair<const char*, const char*> cases[] = {
        {"pin", "missing command"},
        {"pin blink 20", "unknown command 'blink'"},
        {"pin read", "missing PIN"},
        {"pin read twenty", "not 'twenty'"},
        {"pin read 50", "0 to 49"},
        {"pin read -1", "not '-1'"},
        {"pin read 4294967296", "0 to 49"},
        {"pin read 20 21", "unexpected '21'"},
        {"pin mode 20 sideways", "in|out"},
        {"pin write 20 2", "0 to 1"},
        {"pwm duty 18 101", "0 to 100"},
        {"pwm start 18 nan 10", "not 'nan'"},
        {"pwm start 18 1000", "missing DUTY%"},
        {"i2c scan 2", "0 to 1"},
        {"i2c read 1 0x80 1", "0 to 127"},
        {"i2c read 1 0x68 0", "1 to 65535"},
        {"i2c write 1 0x68", "missing BYTES"},
        {"i2c write 1 0x68 1", "whole bytes"},
        {"i2c write 1 0x68 zz", "hexadecimal"},
        {"i2c open 1 0", "1 to 3400000"},
        {"spi open 0 mode=4", "0 to 3"},
        {"spi open 0 speed=5", "unknown option 'speed=5'"},
        {"spi open 0 mode=1 mode=2", "given twice"},
        {"spi transfer 0", "missing BYTES"},
        {"spi transfer 0 cs=x 01", "not 'x'"},
        {"serial open", "missing DEVICE"},
        {"serial open /dev/ttyS0 index=10", "0 to 9"},
        {"serial format 0 9 none 1", "5 to 8"},
        {"serial format 0 8 mark 1", "none|even|odd"},
        {"serial format 0 8 none 3", "0.5|1|1.5|2"},
        {"serial read 10 1", "0 to 9"},
        {"serial write 0", "missing BYTES"},
    };
    // Each case must throw a Failure::Usage whose message contains the reason.
    for (const auto& [words, reason] : cases) {
        SCOPED_TRACE(words);
        try {
            buildPeripheralCommand(split(words));
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.failure(), Failure::Usage);
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
}

// Fakes the server's answer to command. It echoes the command's request id, uses uniqueId 1, and
// puts flags into isRawRead, where nonzero is read as not served.
Response answerTo(const PeripheralCommand& command, uint8_t status, const std::string& data,
                  uint8_t flags = 0) {
    Response response;
    response.uniqueId = 1;
    response.requestId = command.request.requestId;
    response.isRawRead = flags;
    response.status = status;
    response.data = fromHex(data);
    return response;
}

struct OutcomeCase {
    const char* words;
    uint8_t status;
    const char* data;
    bool ok;
    const char* text;  // expected within the outcome's text
};

TEST(PeripheralCommands, ReadAnswersIntoSentences) {
    // The data size must match what the command expects: 1 byte for a pin read, 0 for a pin write.
    // A level other than 0 or 1 fails. A serial read with status 32 fails but still shows its
    // data, while serial status reports 32 as its reading and so succeeds.
    const OutcomeCase cases[] = {
        {"pin mode 20 out", 0, "", true, "pin 20 is an output"},
        {"pin read 21", 0, "01", true, "pin 21 reads 1 (high)"},
        {"pin read 21", 0, "00", true, "pin 21 reads 0 (low)"},
        {"pin read 21", 1, "00", false, "status 1 (pin not open"},
        {"pin read 21", 0, "", false, "0 data bytes, expected 1"},
        {"pin read 21", 0, "07", false, "level 7 is not 0 or 1"},
        {"pin write 20 1", 0, "00", false, "1 data bytes, expected 0"},
        {"i2c scan 1", 0, "1d68", true, "i2c bus 1: devices at 0x1D 0x68"},
        {"i2c scan 0", 0, "", true, "i2c bus 0: no devices"},
        {"i2c scan 1", 4, "", false, "status 4 (no acknowledge"},
        {"i2c readreg 1 0x68 0x10 2", 0, "2a2b", true, "register 0x10: read 2A 2B"},
        {"i2c read 1 0x68 3", 0, "2a2b", false, "2 data bytes, expected 3"},
        {"spi transfer 0 01 02", 0, "0102", true, "sent 01 02, received 01 02"},
        {"spi transfer 0 01 02", 2, "", false, "status 2 (bus error"},
        {"serial read 0 2", 0, "6869", true, "received 68 69 \"hi\""},
        {"serial read 0 2", 32, "6800", false, "(data not available); data 68 00"},
        {"serial status 0", 32, "20", true, "serial 0 line: data not available"},
        {"serial status 0", 0, "00", true, "serial 0 line: data waiting"},
        {"serial status 0", 16, "", false, "status 16 (bus error"},
        {"serial write 0 00", 6, "", false, "transmitter busy, parity error"},
        {"pwm state 18", 0, "00", true, "pwm on pin 18 output state 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.words) + " / status " + std::to_string(c.status));
        const PeripheralCommand command = buildPeripheralCommand(split(c.words));
        const Outcome outcome = describeOutcome(command, answerTo(command, c.status, c.data));
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_NE(outcome.text.find(c.text), std::string::npos) << outcome.text;
    }
}

TEST(PeripheralCommands, AnswersOfAnotherKindAreFailures) {
    const PeripheralCommand command = buildPeripheralCommand(split("pin read 21"));

    // isRawRead 0x02 means the server did not serve the request, whatever the status and data say.
    Outcome outcome = describeOutcome(command, answerTo(command, 0, "", 0x02));
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.text.find("not served"), std::string::npos);

    // A size-mismatch notice relayed in place of the answer.
    Response notice = answerTo(command, 0, "020001000400");
    notice.requestId = PERIPHERALRESPONSESIZEMISMATCH;
    notice.uniqueId = 0;
    outcome = describeOutcome(command, notice);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.text.find("PERIPHERALRESPONSESIZEMISMATCH"), std::string::npos)
        << outcome.text;
}

TEST(PeripheralCommands, StatusTextsFollowEachFamilysCodes) {
    // The same number reads differently per family. Serial codes are flags joined by commas, so
    // 0x21 names two of them, a flag with no name gives "unknown flags", and an unlisted pin code
    // gives "unknown status".
    EXPECT_EQ(statusText(Family::I2c, 0), "success");
    EXPECT_EQ(statusText(Family::I2c, 2), "arbitration lost");
    EXPECT_EQ(statusText(Family::Spi, 8), "bus not available");
    EXPECT_EQ(statusText(Family::Serial, 0x21), "receiver busy, data not available");
    EXPECT_EQ(statusText(Family::Serial, 0x40), "unknown flags");
    EXPECT_EQ(statusText(Family::Pin, 9), "unknown status");
}

}  // namespace
