// The texts boards send: discovery answers, "s"/"b" answers and shell output are taken apart
// exactly, and anything garbled is refused rather than half-read.
#include <gtest/gtest.h>

#include "zk/host/BoardMessages.h"

namespace {

using namespace zk::host;

// A discovery answer is four '&'-separated fields ended by ';'. The availability is kept as text,
// and availabilityText() names the codes 1 to 4.
TEST(BoardInfo, ParsesADiscoveryAnswer) {
    const auto board = BoardInfo::parse("00000000abcd1234&lab-pi&24.2.0&1;");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->serial, "00000000abcd1234");
    EXPECT_EQ(board->name, "lab-pi");
    EXPECT_EQ(board->version, "24.2.0");
    EXPECT_EQ(board->availability, "1");
    EXPECT_EQ(board->availabilityText(), "free");

    // These calls dereference without a check, since each string is a valid answer.
    EXPECT_EQ(BoardInfo::parse("s&n&v&2;")->availabilityText(), "in use");
    EXPECT_EQ(BoardInfo::parse("s&n&v&3;")->availabilityText(),
              "host version newer than the board");
    EXPECT_EQ(BoardInfo::parse("s&n&v&4;")->availabilityText(), "board token expires soon");
}

TEST(BoardInfo, RefusesGarbledAnswers) {
    // Refused: a missing ';', an empty field, a code outside 1 to 4 ("5", "12"), three or five
    // fields, a second record after the first, and a ';' inside a field.
    for (const char* text : {"", ";", "abc", "s&n&v&1", "s&n&v&;", "s&n&v&5;", "s&n&v&12;",
                             "&n&v&1;", "s&n&1;", "s&n&v&x&1;", "s&n&v&1;s&n&v&1;", "s;&n&v&1;"}) {
        EXPECT_FALSE(BoardInfo::parse(text)) << text;
    }
}

TEST(Answer, ReadsTextAndBytes) {
    // A leading 's' marks a text answer. The rest is kept whole, '&' included, with nothing split.
    auto text = Answer::parse("slab-pi&1&24.2.0");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, Answer::Kind::Text);
    EXPECT_EQ(text->text, "lab-pi&1&24.2.0");
    // Only byte answers can carry a status byte.
    EXPECT_FALSE(text->statusByte());

    EXPECT_EQ(Answer::parse("s")->text, "");

    // A 'b' answer whose base64 decodes to exactly one byte gives that byte as its status.
    const std::pair<const char*, int> statuses[] = {{"bAA==", 0}, {"bAQ==", 1}, {"bBg==", 6}};
    for (const auto& [message, value] : statuses) {
        auto answer = Answer::parse(message);
        ASSERT_TRUE(answer) << message;
        ASSERT_TRUE(answer->statusByte()) << message;
        EXPECT_EQ(*answer->statusByte(), value);
    }

    auto bytes = Answer::parse("bVQUAAAAHAf8AAA==");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->kind, Answer::Kind::Bytes);
    EXPECT_EQ(bytes->bytes, (std::vector<uint8_t>{0x55, 0x05, 0, 0, 0, 0x07, 0x01, 0xFF, 0, 0}));
    // Ten bytes are not a status, so statusByte() is empty unless the payload is exactly one byte.
    EXPECT_FALSE(bytes->statusByte());
}

TEST(Answer, RefusesWhatIsNeitherTextNorBase64) {
    // Refused: an unknown or uppercase leading letter, an empty payload, a length that is not a
    // multiple of 4, a space, non-alphabet characters, and a trailing newline.
    for (const char* message : {"", "x", "Sfoo", "b", "bA", "bAA=", "bA A==", "b@@@@", "bAA==\n"}) {
        EXPECT_FALSE(Answer::parse(message)) << message;
    }
}

TEST(Base64, RoundTripsEveryLengthAndRefusesMalformedText) {
    std::vector<uint8_t> bytes;
    // Lengths 0 through 69 cover every padding case. The byte values are n*37 cut to 8 bits.
    for (int n = 0; n < 70; ++n) {
        const auto text = encodeBase64(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(decodeBase64(text), bytes);
        bytes.push_back(static_cast<uint8_t>(n * 37));
    }
    EXPECT_EQ(encodeBase64({'a', 'b', 'c'}), "YWJj");
    // Three characters are not a whole base64 block, and the non-ASCII input is refused as well.
    EXPECT_FALSE(decodeBase64("YWJ"));
    EXPECT_FALSE(decodeBase64("YW\xc3\xa9j"));
}

TEST(ShellResult, SplitsOutputFromTheExitCode) {
    // The ZKSSHEXITCODE marker plus digits ends the output. Everything before it, including its
    // newline, is the output.
    auto ok = ShellResult::parse("x\nZKSSHEXITCODE0");
    EXPECT_FALSE(ok.refused);
    EXPECT_EQ(ok.output, "x\n");
    EXPECT_EQ(ok.exitCode, 0);

    auto failed = ShellResult::parse("sh: nope: not found\nZKSSHEXITCODE127");
    EXPECT_EQ(failed.output, "sh: nope: not found\n");
    EXPECT_EQ(failed.exitCode, 127);

    // Output that mentions the marker itself: the last one counts.
    auto echoed = ShellResult::parse("ZKSSHEXITCODE9 said\nZKSSHEXITCODE3");
    EXPECT_EQ(echoed.output, "ZKSSHEXITCODE9 said\n");
    EXPECT_EQ(echoed.exitCode, 3);

    // Text with no marker that says the command is unsupported sets refused.
    EXPECT_TRUE(ShellResult::parse("unsupported command").refused);

    // Not started (no marker) or a garbled code: no exit code, the text kept whole.
    for (const char* text :
         {"", "just text", "outZKSSHEXITCODE", "outZKSSHEXITCODE1x", "outZKSSHEXITCODE99999"}) {
        auto result = ShellResult::parse(text);
        EXPECT_FALSE(result.exitCode) << text;
        EXPECT_EQ(result.output, text);
    }
}

}  // namespace
