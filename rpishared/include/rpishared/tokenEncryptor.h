// The saved login token's text form and its encryption for this very board: the key is derived
// from the board's serial number, so a credential file copied to another board cannot be read.
#pragma once

#include <string>

#include "vex/pubsub/VexToken.h"

// Stateless apart from its two constants; safe from several threads.
class tokenEncryptor {
public:
    // The system's initialisation vector and application constant.
    tokenEncryptor();

    // One line: version, user, token, expiry as local time ("%D %T %z") and the daylight-saving
    // flag, separated by single blanks. Throws rpi::CredentialException for a user or token that
    // holds white space, which the line could not carry.
    std::string serializeToken(vex::pubsub::VexToken token) const;

    // The token of such a line, or of the legacy line without version (user, token, "%D %T").
    // Throws rpi::CredentialException ("invalid credentials\n") for malformed text, and
    // std::invalid_argument for a daylight-saving flag that is not a digit.
    vex::pubsub::VexToken deserializeToken(std::string text) const;

    // The AES-256 ciphertext of the serialized token under the key of `serial`. Ends the process
    // with status 7 when it fails.
    std::string AES256encrypt(std::string serial, vex::pubsub::VexToken token) const;

    // The token of a ciphertext made by AES256encrypt with the same serial. Ends the process with
    // status 8 and "Run 'sudo zemrak-rpi-setup --login' to reauthenticate" when it cannot be
    // decrypted or parsed (another board's file, a damaged file).
    vex::pubsub::VexToken AES256decrypt(std::string serial, std::string data) const;

private:
    const std::string _iv;
    const std::string _appConstant;
};
