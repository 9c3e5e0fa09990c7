// The token line and its AES-256 encryption under a key derived from the serial number.
#include "rpishared/tokenEncryptor.h"

#include <ctime>
#include <iostream>
#include <memory>

#include "fl/i18n/i18n.h"
#include "foundation/crypto/AES.h"
#include "foundation/crypto/CryptoEngine.h"
#include "foundation/crypto/cryptopp/CryptoProvider.h"
#include "foundation/crypto/utils/Exception.h"
#include "processExit.h"
#include "rpishared/fileExceptions.h"
#include "rpishared/zkversion.h"

namespace {

namespace crypto = foundation::crypto;

// Length in bytes of the PBKDF2 output. 32 bytes is the AES-256 key size that createAES256Key is
// given.
constexpr size_t kKeyLength = 32;
// The PBKDF2 iteration count. Changing it or kKeyLength derives a different key for the same
// serial, so files written before the change would no longer decrypt to a token line.
constexpr unsigned kIterations = 20000;
constexpr crypto::AESMode kMode = 0;
// serializeToken divides the Expiry count by this value to get whole seconds, and deserializeToken
// multiplies by it. Both steps treat the count as nanoseconds.
constexpr long long kNanosPerSecond = 1000000000LL;

// Every layout error in deserializeToken ends here with a CredentialException.
[[noreturn]] void malformed() {
    throw rpi::CredentialException("invalid credentials\n");
}

// One engine per call: nothing derived from a serial number outlives the call.
struct cipherSetup {
    std::shared_ptr<crypto::AESKey> key;
    crypto::Bytes iv;
    crypto::PaddingMode padding;
    std::shared_ptr<crypto::PRNG> generator;
    // The engine is returned with the key it derived, so the encryptor or decryptor is built from
    // the same engine.
    crypto::CryptoEngine engine;
};

cipherSetup deriveCipher(const std::string& serial, const std::string& appConstant,
                         const std::string& iv) {
    // Both strings are converted to UTF-16 because deriveKeyUsingPBKDF2 takes u16strings.
    const std::u16string serialText = fl::i18n::to_ustring(serial);
    const std::u16string constantText = fl::i18n::to_ustring(appConstant);
    crypto::CryptoEngine engine(std::make_shared<crypto::cryptopp::CryptoProvider>());
    const crypto::Bytes keyBytes =
        engine.deriveKeyUsingPBKDF2(serialText, constantText, kKeyLength, kIterations);
    auto key = engine.createAES256Key(keyBytes);
    const auto padding = engine.getDefaultAESPaddingMode();
    auto generator = engine.getDefaultCryptoPRNG();
    // The IV is the bytes of the string, copied unchanged.
    return {key, crypto::Bytes(iv.begin(), iv.end()), padding, generator, engine};
}

bool holdsWhiteSpace(const std::string& text) {
    return text.find_first_of(" \t\r\n\f\v") != std::string::npos;
}

}  // namespace

// The IV and the constant are the same for every call, so the derived key varies only with the
// serial number passed to AES256encrypt or AES256decrypt.
tokenEncryptor::tokenEncryptor() : _iv("Tq7bWm2KxLp9ZcR4"), _appConstant("norvik-plc") {}

std::string tokenEncryptor::serializeToken(vex::pubsub::VexToken token) const {
    // The line has no escaping: a blank inside a field would move every later field, and a
    // saved token would read back as another one.
    if (token.getUser().empty() || token.getVexToken().empty() ||
        holdsWhiteSpace(token.getUser()) || holdsWhiteSpace(token.getVexToken())) {
        throw rpi::CredentialException("token user or text is empty or holds white space\n");
    }
    // Sub-second parts are truncated. For example, 1796731200 s in UTC prints as 12/08/26 12:00:00
    // +0000.
    const std::time_t seconds = static_cast<std::time_t>(
        token.getSessionExpiry().time_since_epoch().count() / kNanosPerSecond);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        throw rpi::CredentialException("token expiry out of range\n");
    }
    // The buffer holds the 23 characters of the stamp plus the terminating NUL.
    char formatted[30];
    if (std::strftime(formatted, sizeof formatted, "%D %T %z", &local) == 0) {
        throw rpi::CredentialException("token expiry out of range\n");
    }
    // The trailing tm_isdst flag lets deserializeToken give mktime the same daylight-saving
    // choice, which matters in the repeated hour when clocks go back.
    return zkversion::getString() + " " + token.getUser() + " " + token.getVexToken() + " " +
           formatted + " " + std::to_string(local.tm_isdst);
}

vex::pubsub::VexToken tokenEncryptor::deserializeToken(std::string text) const {
    const size_t firstBlank = text.find(' ');
    if (firstBlank == std::string::npos || firstBlank == 0) {
        malformed();
    }
    // A first field that parses as a three-part version marks the versioned layout "version user
    // token stamp flag". Otherwise the line is the legacy "user token stamp". For example, "ann"
    // fails to parse, so the legacy path takes "ann" as the user.
    const bool versioned = !zkversion::getVector(text.substr(0, firstBlank)).empty();
    std::string user;
    size_t tokenStart = 0;
    if (versioned) {
        const size_t userEnd = text.find(' ', firstBlank + 1);
        if (userEnd == std::string::npos || userEnd == firstBlank + 1) {
            malformed();
        }
        user = text.substr(firstBlank + 1, userEnd - firstBlank - 1);
        tokenStart = userEnd + 1;
    } else {
        user = text.substr(0, firstBlank);
        tokenStart = firstBlank + 1;
    }
    const size_t tokenEnd = text.find(' ', tokenStart);
    // The token must be non-empty and must be followed by a blank with at least one character
    // after it.
    if (tokenEnd == std::string::npos || tokenEnd == tokenStart || tokenEnd + 1 == text.size()) {
        malformed();
    }
    const std::string vexToken = text.substr(tokenStart, tokenEnd - tokenStart);
    const std::string timeText = text.substr(tokenEnd + 1);
    // Any time text of 9 characters or fewer is refused, such as the date "12/08/26" alone.
    if (timeText.size() <= 9) {
        malformed();
    }

    std::tm broken{};
    if (versioned) {
        // Only the final character is read as the flag. A non-digit makes stoi throw
        // std::invalid_argument, not CredentialException.
        broken.tm_isdst = std::stoi(timeText.substr(timeText.size() - 1));
        // The last two characters, the blank and the flag, are dropped before parsing.
        const std::string stamp = timeText.substr(0, timeText.size() - 2);
        if (strptime(stamp.c_str(), "%D %T %z", &broken) == nullptr) {
            malformed();
        }
    } else {
        if (strptime(timeText.c_str(), "%D %T", &broken) == nullptr) {
            malformed();
        }
        broken.tm_isdst = -1;
    }
    // mktime reads the fields as local time in the current zone. The +0000 offset parsed by %z is
    // not applied here.
    const std::time_t seconds = std::mktime(&broken);
    const vex::pubsub::VexToken::Expiry expiry{
        std::chrono::nanoseconds(static_cast<long long>(seconds) * kNanosPerSecond)};
    return vex::pubsub::VexToken(user, vexToken, expiry);
}

std::string tokenEncryptor::AES256encrypt(std::string serial, vex::pubsub::VexToken token) const {
    try {
        // The line is built before any key derivation, so a user or token that the line cannot
        // carry fails without deriving a key.
        const std::string line = serializeToken(std::move(token));
        cipherSetup setup = deriveCipher(serial, _appConstant, _iv);
        auto encryptor = setup.engine.createAES256Encryptor(setup.key, setup.iv, kMode,
                                                            setup.padding, setup.generator);
        const crypto::Bytes cipher =
            crypto::encrypt(crypto::Bytes(line.begin(), line.end()), encryptor);
        // The result is the raw cipher bytes with no text encoding, so it may contain NULs.
        return std::string(cipher.begin(), cipher.end());
    } catch (const crypto::utils::Exception&) {
        // Both handlers end the process with status 7. Crypto failures get a fixed message, while
        // any other std::exception, such as CredentialException, prints its own text.
        rpi::exitWithMessage("Fail to encrypt credentials.", 7);
    } catch (const std::exception& e) {
        rpi::exitWithMessage(e.what(), 7);
    }
}

vex::pubsub::VexToken tokenEncryptor::AES256decrypt(std::string serial, std::string data) const {
    try {
        cipherSetup setup = deriveCipher(serial, _appConstant, _iv);
        auto decryptor = setup.engine.createAES256Decryptor(setup.key, setup.iv, kMode,
                                                            setup.padding, setup.generator);
        const crypto::Bytes plain =
            crypto::decrypt(crypto::Bytes(data.begin(), data.end()), decryptor);
        return deserializeToken(std::string(plain.begin(), plain.end()));
    } catch (const std::exception&) {
        // Every failure ends with status 8 and a re-login hint. That covers a file from another
        // board's serial, bytes that do not decrypt, and a line that deserializeToken refuses.
        rpi::exitWithMessage("Run 'sudo zemrak-rpi-setup --login' to reauthenticate", 8);
    }
}
