// The saved token: its line form, its encryption bound to the serial number, and what
// readCredentials does when the file is missing or from another board. (The owner-only file is
// tested end to end, through the setup command's login.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "rpishared/configManager.h"
#include "rpishared/tokenEncryptor.h"
#include "zktest/temp_dir.h"

namespace {

using vex::pubsub::VexToken;

// 12:00:00 on 8 December 2026, UTC.
const VexToken::Expiry kExpiry{std::chrono::seconds(1796731200)};

// The whole test program runs in UTC, so local times are the same everywhere.
const bool kUtc = [] {
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

// A board with a fixed serial number and its configuration in a directory of its own.
class boardConfig : public configManager {
public:
    boardConfig(const std::string& directory, std::string serial)
        : configManager(directory), _serial(std::move(serial)) {}
    std::string readSerialNumber() const override { return _serial; }

private:
    std::string _serial;
};

TEST(TokenLine, SerializesVersionUserTokenLocalExpiryAndDaylightFlag) {
    const tokenEncryptor encryptor;
    EXPECT_EQ(encryptor.serializeToken(VexToken("ann", "abc", kExpiry)),
              "24.2.0 ann abc 12/08/26 12:00:00 +0000 0");
}

TEST(TokenLine, ReadsBackTheVersionedAndTheLegacyForm) {
    const tokenEncryptor encryptor;
    for (const char* line :
         {"24.2.0 ann abc 12/08/26 12:00:00 +0000 0", "ann abc 12/08/26 12:00:00"}) {
        const VexToken token = encryptor.deserializeToken(line);
        EXPECT_EQ(token.getUser(), "ann") << line;
        EXPECT_EQ(token.getVexToken(), "abc") << line;
        EXPECT_EQ(token.getSessionExpiry(), kExpiry) << line;
    }
}

TEST(TokenLine, MalformedLinesAreRefused) {
    const tokenEncryptor encryptor;
    const char* lines[] = {
        "annabc",                                    // no blank
        " ann abc 12/08/26 12:00:00",                // blank first
        "24.2.0  abc 12/08/26 12:00:00 +0000 0",     // empty user
        "24.2.0 ann",                                // no token
        "24.2.0 ann abc",                            // ends after the token
        "24.2.0 ann abc ",                           // blank last
        "24.2.0 ann abc 12/08/26",                   // time of 9 characters or fewer
        "24.2.0 ann abc yesterday at noon +0000 0",  // time does not parse
        "ann abc 13/45/26 99:00:00",                 // legacy time does not parse
    };
    for (const char* line : lines) {
        EXPECT_THROW(encryptor.deserializeToken(line), rpi::CredentialException) << line;
    }
    EXPECT_THROW(encryptor.deserializeToken("24.2.0 ann abc 12/08/26 12:00:00 +0000 x"),
                 std::invalid_argument);
}

TEST(TokenLine, FieldsTheLineCannotCarryAreRefusedRatherThanSavedWrong) {
    const tokenEncryptor encryptor;
    for (const auto& token : {VexToken("ann lee", "abc", kExpiry), VexToken("ann", "a\nb", kExpiry),
                              VexToken("", "abc", kExpiry)}) {
        EXPECT_THROW(encryptor.serializeToken(token), rpi::CredentialException);
    }
}

TEST(TokenEncryption, RoundTripsOnTheSameBoardAndDiffersBetweenBoards) {
    const tokenEncryptor encryptor;
    const VexToken token("ann@example.com", "tok-123", kExpiry);
    const std::string here = encryptor.AES256encrypt("00000000abcd1234", token);
    const std::string there = encryptor.AES256encrypt("00000000ffff0000", token);
    EXPECT_NE(here, there);
    EXPECT_EQ(here.size() % 16, 0u) << "raw AES blocks, no encoding";
    const VexToken back = encryptor.AES256decrypt("00000000abcd1234", here);
    EXPECT_EQ(back.getUser(), "ann@example.com");
    EXPECT_EQ(back.getVexToken(), "tok-123");
    EXPECT_EQ(back.getSessionExpiry(), kExpiry);
}

TEST(TokenEncryptionDeathTest, AnotherBoardsFileEndsTheProcessWithStatusEight) {
    const tokenEncryptor encryptor;
    const std::string file =
        encryptor.AES256encrypt("00000000abcd1234", VexToken("ann", "t", kExpiry));
    EXPECT_EXIT(encryptor.AES256decrypt("00000000ffff0000", file), ::testing::ExitedWithCode(8),
                "");
    EXPECT_EXIT(encryptor.AES256decrypt("00000000abcd1234", "not a ciphertext"),
                ::testing::ExitedWithCode(8), "");
}

TEST(CredentialFileDeathTest, MissingFileEndsWithStatusSixAndOtherBoardsFileWithEight) {
    zktest::TempDir dir;
    unsetenv("ZK_SYSROOT");
    EXPECT_EXIT(boardConfig(dir.path(), "00000000abcd1234").readCredentials(),
                ::testing::ExitedWithCode(6), "");
    dir.write("pubsubcode",
              tokenEncryptor().AES256encrypt("00000000ffff0000", VexToken("ann", "t", kExpiry)));
    EXPECT_EXIT(boardConfig(dir.path(), "00000000abcd1234").readCredentials(),
                ::testing::ExitedWithCode(8), "");
}

}  // namespace
