// Device identity, the credential file and the credential encryptors keyed to the device.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vex/pubsub/DeviceIdGenerator.h"
#include "vex/pubsub/DeviceIdMacAddress.h"
#include "vex/pubsub/DeviceIdPersistence.h"
#include "vex/pubsub/EncryptionAES.h"
#include "vex/pubsub/EncryptionExceptions.h"
#include "vex/pubsub/EncryptionFactory.h"
#include "vex/pubsub/EncryptionXOR.h"
#include "vex/pubsub/FileNotFoundException.h"
#include "zktest/temp_dir.h"

namespace vex {
namespace pubsub {
namespace {

// Sixteen characters; the device identifier built from it is 48 characters, the serial repeated
// three times.
const std::string kSerial = "10000000abcdef01";

// A sysroot whose /proc/cpuinfo the test writes; the variables go back when it ends.
class DeviceFixture : public ::testing::Test {
protected:
    // Points the code under test at the temporary root and clears IS_BAT and TMPDIR. Each test
    // therefore starts from the system credential location unless it sets them again.
    void SetUp() override {
        setVariable("ZK_SYSROOT", root.path().c_str());
        setVariable("IS_BAT", nullptr);
        setVariable("TMPDIR", nullptr);
    }
    void TearDown() override {
        // Puts back each variable as it was before the test, unsetting those that were absent.
        for (const auto& [name, value] : saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }
    void setVariable(const std::string& name, const char* value) {
        // Only the first change records the old value, so setting a variable twice still restores
        // the value from before the test.
        if (!saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
    }
    // Writes proc/cpuinfo under the sysroot; each call gives the file new contents.
    void cpuinfo(const std::string& text) { root.write("proc/cpuinfo", text); }

    zktest::TempDir root;
    std::map<std::string, std::optional<std::string>> saved;
};

using DeviceIdentity = DeviceFixture;

TEST_F(DeviceIdentity, SerialFromCpuinfoTable) {
    const std::string arm = "processor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l)\n\n";
    // Pairs of cpuinfo text and the expected serial. The serial is the value after the first
    // colon, with blanks trimmed, on the first line whose name starts with Serial in that exact
    // case. Lines without a colon are skipped, and no match gives an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {arm + "Hardware\t: BCM2835\nSerial\t\t: " + kSerial + "\nModel\t: Raspberry Pi\n",
         kSerial},
        {"Serial:   " + kSerial + "  \t\n", kSerial},
        {"Serial number : abc : def\n", "abc : def"},  // the name only has to start with Serial
        {"serial\t: lower\n", ""},
        {"Serial without colon\nSerial : second\n", "second"},
        {"Serial\t: first\nSerial\t: second\n", "first"},
        {arm, ""},
        {"", ""},
    };
    for (const auto& [text, serial] : cases) {
        cpuinfo(text);
        EXPECT_EQ(DeviceIdGenerator::readSerialFromProcCpuInfo(), serial) << text;
    }
    ::unlink(root.file("proc/cpuinfo").c_str());
    // With the file removed, the serial is an empty string rather than an error.
    EXPECT_EQ(DeviceIdGenerator::readSerialFromProcCpuInfo(), "");
}

TEST_F(DeviceIdentity, IdentifierIsSerialThriceElseHardwareAddresses) {
    cpuinfo("Serial\t\t: " + kSerial + "\n");
    // The serial repeated three times: 16 characters become 48.
    EXPECT_EQ(DeviceIdGenerator().readDeviceId(), kSerial + kSerial + kSerial);

    cpuinfo("Hardware\t: none\n");
    // Without a serial line, the identifier falls back to hardware addresses.
    std::string fromAddresses = DeviceIdGenerator().readDeviceId();
    EXPECT_EQ(fromAddresses, DeviceIdMacAddress().readDeviceId());
    // The loopback interface has an IPv4 address and an all-zero hardware address.
    EXPECT_NE(fromAddresses.find("0 0 0 0 0 0 "), std::string::npos) << fromAddresses;
    std::istringstream words(fromAddresses);
    std::size_t count = 0;
    // Each word is one address byte in decimal, so none exceeds 255.
    for (std::string word; words >> word; ++count) {
        EXPECT_LE(std::stoi(word), 255);
    }
    // Six bytes per interface, so the word count is a multiple of six.
    EXPECT_EQ(count % 6, 0u);
}

TEST(DeviceIdMacAddress, FormatsBytesInDecimalWithTrailingBlanks) {
    DeviceIdMacAddress mac;
    // Bytes are written in decimal, each followed by a blank: 0xb8, 0x27 and 0xeb become 184, 39
    // and 235.
    EXPECT_EQ(mac.convertUintVectorToString({{0, 0, 0, 0, 0, 0}, {0xb8, 0x27, 0xeb, 1, 2, 3}}),
              "0 0 0 0 0 0 184 39 235 1 2 3 ");
    EXPECT_EQ(mac.convertUintArrayToString({255, 0, 16, 1, 2, 3}), "255 0 16 1 2 3 ");
    // No addresses give an empty string, with no trailing blank.
    EXPECT_EQ(mac.convertUintVectorToString({}), "");
}

using CredentialFile = DeviceFixture;

TEST_F(CredentialFile, LocationFollowsIsBatExactly) {
    // TMPDIR is pointed into the root so the batch location can be compared against it.
    setVariable("TMPDIR", root.path().c_str());
    setVariable("IS_BAT", "YES");
    DeviceIdPersistence batch;
    // Only an IS_BAT value of exactly YES moves the file into a zkTest folder under TMPDIR.
    EXPECT_EQ(batch.getDirectory(), root.path() + "/zkTest");
    EXPECT_EQ(batch.getFilePath(), root.path() + "/zkTest/test_pubsubcode.txt");
    // Lower case, a trailing blank, an abbreviation and an empty value all select the system
    // location under the sysroot.
    for (const char* notYes : {"yes", "YES ", "Y", ""}) {
        setVariable("IS_BAT", notYes);
        DeviceIdPersistence system;
        EXPECT_EQ(system.getDirectory(), root.path() + "/etc/zk") << notYes;
        EXPECT_EQ(system.getFilePath(), root.path() + "/etc/zk/pubsubcode.txt") << notYes;
    }
}

TEST_F(CredentialFile, WritesOneLineAndReadsTheFirst) {
    // Creates etc under the root, so only the zk directory below it is missing. The orphan case
    // below expects a deeper missing parent to be refused.
    root.write("etc/.keep", "");
    DeviceIdPersistence file;
    // The inner try checks the message and rethrows, so EXPECT_THROW still sees the exception
    // type.
    EXPECT_THROW(
        {
            try {
                file.readFromFile();
            } catch (const FileNotFoundException& e) {
                EXPECT_STREQ(e.what(), "Unable to open the file in read mode");
                throw;
            }
        },
        FileNotFoundException);
    file.writeToFile("ABCDEF0123");
    EXPECT_EQ(file.readFromFile(), "ABCDEF0123");
    struct stat info {};
    ASSERT_EQ(::stat(file.getFilePath().c_str(), &info), 0);
    // Only the owner may read or write the credential file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    file.writeToFile("first\nsecond\n");
    // Only the first line of the file is read back.
    EXPECT_EQ(file.readFromFile(), "first");
    file.writeToFile("");
    EXPECT_EQ(file.readFromFile(), "");

    // The directory and file name are given directly, with a directory whose parent does not
    // exist.
    DeviceIdPersistence orphan(root.file("missing/parent"), "file.txt");
    try {
        orphan.writeToFile("x");
        FAIL() << "wrote below a missing parent";
    } catch (const FileNotFoundException& e) {
        EXPECT_STREQ(e.what(), "Unable to Create the file or directory");
    }
}

using Encryptors = DeviceFixture;

TEST_F(Encryptors, UserDetailsTextBothWays) {
    cpuinfo("Serial : " + kSerial + "\n");
    EncryptionXOR codec;
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"ann", "pw", "%3%ann%2%pw%"},
        {"a%b", "c", "%3%a%b%1%c%"},
        {"%", "%%", "%1%%%2%%%%"},
        {"user@example.com", "p w\n", "%16%user@example.com%4%p w\n%"},
    };
    for (const auto& [user, password, details] : cases) {
        // Details are the delimiter, then length, user, length and password, each field closed by
        // the delimiter. The lengths let the delimiter appear inside fields, as in the third case
        // where the user is % and the password is %%.
        EXPECT_EQ(codec.generateUserDetails(user, password, '%'), details);
        EXPECT_EQ(codec.getUserDetails(details, '%'), std::make_pair(user, password)) << details;
    }
    // An empty user or password is refused before any details are built.
    EXPECT_THROW(codec.generateUserDetails("", "p", '%'), InvalidDataException);
    EXPECT_THROW(codec.generateUserDetails("u", "", '%'), InvalidDataException);
}

TEST_F(Encryptors, MalformedUserDetailsAreRefused) {
    cpuinfo("Serial : " + kSerial + "\n");
    EncryptionXOR codec;
    struct Case {
        std::string details;
        const char* kind;
    };
    // kind names the expected exception family: the library's own data or delimiter errors, or the
    // standard invalid_argument and out_of_range for a length that is not a number or does not
    // fit.
    const std::vector<Case> cases = {
        {"", "data"},
        {"no delimiter", "delimiter"},
        {"%3", "delimiter"},
        {"%3%ann", "delimiter"},
        {"%3%ann%2", "delimiter"},
        {"%x%ann%2%pw%", "number"},
        {"%3%ann%%pw%", "number"},
        {"%-3%ann%2%pw%", "data"},
        {"%3%ann%-9%pw%", "data"},
        {"%99999999999%a%1%b%", "range"},
    };
    for (const Case& c : cases) {
        try {
            codec.getUserDetails(c.details, '%');
            // Reached only if no exception was thrown; an exception of any other type escapes the
            // loop and fails the test.
            ADD_FAILURE() << "accepted " << c.details;
        } catch (const InvalidDataException&) {
            EXPECT_STREQ(c.kind, "data") << c.details;
        } catch (const DelimiterNotFoundException&) {
            EXPECT_STREQ(c.kind, "delimiter") << c.details;
        } catch (const std::invalid_argument&) {
            EXPECT_STREQ(c.kind, "number") << c.details;
        } catch (const std::out_of_range&) {
            EXPECT_STREQ(c.kind, "range") << c.details;
        }
    }
    // A length running to the end leaves no password field; one running past it reads nothing more.
    EXPECT_THROW(codec.getUserDetails("%9%ann%2%pw%", '%'), DelimiterNotFoundException);
    EXPECT_THROW(codec.getUserDetails("%400%ann%2%pw%", '%'), DelimiterNotFoundException);
    // The last length may overrun: the rest of the text, trailing delimiter included, becomes the
    // password.
    EXPECT_EQ(codec.getUserDetails("%3%ann%400%pw%", '%'),
              std::make_pair(std::string("ann"), std::string("pw%")));
}

TEST_F(Encryptors, HexadecimalEdgeCases) {
    cpuinfo("Serial : " + kSerial + "\n");
    EncryptionXOR codec;
    // Output is upper-case hex with two digits per byte, so bytes 0x00, 0xff and 0x7f give 00FF7F.
    EXPECT_EQ(codec.convertStringToHex("abc"), "616263");
    EXPECT_EQ(codec.convertStringToHex(std::string("\x00\xff\x7f", 3)), "00FF7F");
    // Input case does not matter: 4A4b is 0x4A 0x4B, which is JK.
    EXPECT_EQ(codec.convertHexToString("4A4b"), "JK");
    EXPECT_THROW(codec.convertStringToHex(""), InvalidDataException);
    EXPECT_THROW(codec.convertHexToString(""), InvalidDataException);
    // Odd length, non-hex digits and embedded blanks are all rejected.
    for (const char* bad : {"4A4", "4G", "zz", "4A 4B"}) {
        EXPECT_THROW(codec.convertHexToString(bad), std::exception) << bad;
    }
}

TEST_F(Encryptors, FactoryNamesAreExact) {
    cpuinfo("Serial : " + kSerial + "\n");
    // The returned owner is a temporary that lives until the end of the statement, so the pointer
    // from get() is still valid when it is checked.
    EXPECT_NE(dynamic_cast<EncryptionAES*>(EncryptionFactory::createEncryptor("AES").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<EncryptionXOR*>(EncryptionFactory::createEncryptor("XOR").get()),
              nullptr);
    // No case folding or trimming is done; each of these names is refused with the same message.
    for (const char* name : {"aes", "xor", "AES ", ""}) {
        try {
            EncryptionFactory::createEncryptor(name);
            ADD_FAILURE() << name;
        } catch (const InvalidEncryptionTypeException& e) {
            EXPECT_STREQ(
                e.what(),
                "Invalid input type provided for the Encryptor: Valid types are AES and XOR");
        }
    }
}

TEST_F(Encryptors, InputLimitsWithTheirMessages) {
    cpuinfo("Serial : " + kSerial + "\n");
    // 2000 characters is the largest user or password the test expects to be accepted; 2001 is one
    // over.
    const std::string limit(2000, 'u');
    const std::string over(2001, 'u');
    struct Case {
        std::string type, user, password, aesMessage, xorMessage;
    };
    const std::vector<Case> cases = {
        {"", "", "pw", "Unable to save credentials: User ID is empty", "User ID is empty"},
        {"", over, "pw", "Unable to save credentials:: Size of User ID more than 2000 characters",
         "Size of User ID more than 2000 characters"},
        {"", "ann", "", "Unable to save credentials: Password is empty", "Password is empty"},
        {"", "ann", over, "Unable to save credentials: Size of Password more than 2000 characters",
         "Size of Password more than 2000 characters"},
    };
    for (const std::string type : {"AES", "XOR"}) {
        auto encryptor = EncryptionFactory::createEncryptor(type);
        // A round trip at the limit checks that both encryptors accept exactly 2000 characters in
        // each field.
        EXPECT_EQ(encryptor->decrypt(encryptor->encrypt(limit, limit)),
                  std::make_pair(limit, limit));
        for (const Case& c : cases) {
            try {
                encryptor->encrypt(c.user, c.password);
                ADD_FAILURE() << type << " accepted " << c.user.size() << "/" << c.password.size();
            } catch (const InvalidUserDetailsException& e) {
                // The two encryptors report the same faults in different words, so each case
                // carries both texts.
                EXPECT_EQ(e.what(), type == "AES" ? c.aesMessage : c.xorMessage);
            }
        }
    }
}

TEST_F(Encryptors, XorRoundTripAndForm) {
    cpuinfo("Serial : " + kSerial + "\n");
    EncryptionXOR xorCodec;
    std::string stored = xorCodec.encrypt("ann", "pw");
    // XOR keeps the length: the 12 bytes of details become 24 hex digits.
    EXPECT_EQ(stored.size(), 2 * std::string("%3%ann%2%pw%").size());
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Decrypting with the same device identifier restores the pair. For the first byte below, '%'
    // is 0x25 and '1' is 0x31, and their XOR gives 0x14.
    EXPECT_EQ(xorCodec.decrypt(stored), std::make_pair(std::string("ann"), std::string("pw")));
    // The first byte is '%' XOR the first byte of the identifier ('1').
    EXPECT_EQ(stored.substr(0, 2), "14");
    // An empty key is refused in both directions.
    EXPECT_THROW(xorCodec.encryptusingXOR("ann", "pw", ""), InvalidDataException);
    EXPECT_THROW(xorCodec.decryptusingXOR(stored, ""), InvalidDataException);
}

// The stored AES form, rebuilt with bare OpenSSL: PBKDF2-HMAC-SHA-256 of the identifier, then
// AES-256-CBC with PKCS#7 padding. A change of either would strand every credential file.
std::string referenceAesForm(const std::string& deviceId, const std::string& details) {
    // A 32-byte key, as AES-256 needs.
    unsigned char key[32];
    const std::string& salt = EncryptionAES::kKeyDerivationSalt;
    PKCS5_PBKDF2_HMAC(deviceId.data(), static_cast<int>(deviceId.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()),
                      static_cast<int>(salt.size()), 20000, EVP_sha256(), 32, key);
    // PKCS#7 padding adds one to sixteen bytes, so size plus 16 always fits. The 12-byte details,
    // for instance, pad to 16.
    std::vector<unsigned char> out(details.size() + 16);
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // This fixed 16-byte initialization vector has to be the one EncryptionAES uses, or the
    // comparison in the test below fails.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key,
                       reinterpret_cast<const unsigned char*>("Tq7bWm2KxLp9ZcR4"));
    EVP_EncryptUpdate(ctx, out.data(), &n1, reinterpret_cast<const unsigned char*>(details.data()),
                      static_cast<int>(details.size()));
    // The final call writes the padded last block right after the n1 bytes the update produced.
    EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    // Upper-case hex of the n1 + n2 cipher bytes, high nibble first.
    for (int i = 0; i < n1 + n2; ++i) {
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
    }
    return hex;
}

TEST_F(Encryptors, AesFormIsBoundToTheBoard) {
    cpuinfo("Serial : " + kSerial + "\n");
    EncryptionAES aes;
    std::string stored = aes.encrypt("ann", "pw");
    // The identifier is the serial repeated three times, and the details are the text
    // generateUserDetails builds for the same user and password.
    EXPECT_EQ(stored, referenceAesForm(kSerial + kSerial + kSerial, "%3%ann%2%pw%"));
    EXPECT_EQ(aes.decrypt(stored), std::make_pair(std::string("ann"), std::string("pw")));

    // A new serial means a new identifier and so a new key, so decrypting the first board's text
    // must fail.
    cpuinfo("Serial : 10000000deadbeef\n");
    EncryptionAES otherBoard;
    EXPECT_THROW(otherBoard.decrypt(stored), std::exception);
    // ZZ is not hex, and 30 hex digits are 15 bytes, short of one 16-byte block.
    EXPECT_THROW(aes.decryptusingAES("ZZ", aes.getDeviceId()), std::exception);
    EXPECT_THROW(aes.decryptusingAES(stored.substr(0, 30), aes.getDeviceId()), std::exception);
}

TEST_F(Encryptors, StoredCredentialsUnderIsBatRoundTrip) {
    // What the setup tool writes and the client reads when it connects without a token.
    cpuinfo("Serial : " + kSerial + "\n");
    setVariable("TMPDIR", root.path().c_str());
    setVariable("IS_BAT", "YES");
    // The percent sign inside the password checks that the length-prefixed details survive a
    // delimiter within a field.
    DeviceIdPersistence().writeToFile(
        EncryptionFactory::createEncryptor("AES")->encrypt("ann", "p%w"));
    // A fresh DeviceIdPersistence finds the same path, since the location comes from the
    // environment.
    std::string line = DeviceIdPersistence().readFromFile();
    EXPECT_EQ(EncryptionFactory::createEncryptor("AES")->decrypt(line),
              std::make_pair(std::string("ann"), std::string("p%w")));
    // Under IS_BAT, nothing is written to the system location under the sysroot.
    EXPECT_FALSE(std::ifstream(root.file("etc/zk/pubsubcode.txt")).is_open());
}

}  // namespace
}  // namespace pubsub
}  // namespace vex
