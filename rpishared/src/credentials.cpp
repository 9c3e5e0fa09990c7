// The saved login token: read back for the agent, and logged in for and saved by the setup
// command.
#include <iostream>

#include "processExit.h"
#include "rpishared/configManager.h"
#include "secretFile.h"
#include "vex/pubsub/AuthNzClient.h"
#include "vex/pubsub/UserPasswordCredentials.h"
#include "vex/pubsub/VexClientException.h"

namespace {

// Shown first when a login is refused, whether the service rejected the account or the login
// failed for any other reason.
const char kBadCredentials[] = "Invalid Email Address/User ID or Password.";
const char kTwoStepNote[] =
    "Note: If you have two-step verification enabled, see troubleshooting documentation for "
    "authentication instructions.\n";

// The note ends in its own newline, so the endl after it leaves one blank line below the two lines
// of text.
void printBadCredentials() {
    std::cout << kBadCredentials << std::endl << kTwoStepNote << std::endl;
}

}  // namespace

// Decrypts the saved file with the board's serial number as the key, so a file copied from another
// board will not decrypt to its token. A missing or unreadable file ends the process with status
// 6. Any other exception, such as a failed decryption, passes to the caller.
vex::pubsub::VexToken configManager::readCredentials() const {
    vex::pubsub::VexToken token;
    try {
        const std::string serial = readSerialNumber();
        const std::string content = readFile(filePath(_credentialFile));
        token = _encryptor.AES256decrypt(serial, content);
    } catch (const rpi::FileException&) {
        rpi::exitWithMessage("Run 'sudo zemrak-rpi-setup' to authenticate", 6);
    }
    return token;
}

bool configManager::writeCredentials(std::string user, std::string password) const {
    try {
        const auto urls = readServerURLs();
        // readServerURLs returns the pub/sub URL first and the login URL second; the login goes to
        // the second one.
        vex::pubsub::AuthNzClient login(urls.second);
        const vex::pubsub::UserPasswordCredentials credentials(user, password);
        const vex::pubsub::VexToken token = login.login(credentials);
        const std::string serial = readSerialNumber();
        const std::string encrypted = _encryptor.AES256encrypt(serial, token);
        // The file holds the key to the user's account on this board: owner-only from the start.
        rpi::writeSecretFile(filePath(_credentialFile), encrypted);
        return true;
    } catch (const vex::pubsub::VexTrustStoreAccessException&) {
        std::cout << "Failed to validate credentials because root CA certificate is missing in "
                     "trust store."
                  << std::endl;
        return false;
    } catch (const vex::pubsub::VexBadCredentialsException&) {
        printBadCredentials();
        return false;
    } catch (const rpi::FileException&) {
        rpi::exitWithMessage(
            "Unable to save credentials. Make sure you run 'zemrak-rpi-setup' with sudo privilege.",
            2);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        printBadCredentials();
        return false;
    }
}
