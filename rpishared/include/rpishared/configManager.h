// The device's configuration store: the settings file, the service URL file and the serial number,
// and the boot switches of the peripherals. The cloud agent reads it at start-up; the setup command
// writes it.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include "rpishared/fileExceptions.h"
#include "rpishared/tokenEncryptor.h"
#include "vex/pubsub/VexToken.h"

// Every operation reads or writes its file afresh: nothing is cached, so a change made by the setup
// command is seen by the next read of any process. The files are shared between processes without
// locks; a reader racing a writer may see an empty or partial file and treats it like a missing
// one.
//
// The object is immutable, so the read operations may be called from several threads at once.
//
// The operations meant for the setup command (writeConfig, configurePeripherals) print a message to
// standard output and end the process when they cannot save, with the statuses the setup command
// documents: 1 boot files unreadable, 2 not saved, 11 unknown peripheral letter.
class configManager {
public:
    // `directory` is the configuration directory as a system path, without a trailing "/" (the
    // system passes "/etc/opt/zk"). Like every system path it is relocated under $ZK_SYSROOT,
    // which is read each time a file is opened.
    explicit configManager(const std::string& directory);
    virtual ~configManager();

    // The value of the setting `key`, or "" when the file or the key is missing. A key matches
    // only a whole key at the start of a line ("name" never reads "displayusername="); the value
    // runs to the end of that line. The first such line wins.
    virtual std::string readConfig(std::string key) const;

    // The publish/subscribe service URL (first) and the login service URL (second): the first two
    // lines of "raspi.server", or both built-in defaults when that file cannot be read.
    virtual std::pair<std::string, std::string> readServerURLs() const;

    // The board's serial number from the "Serial" line of /proc/cpuinfo, trimmed, or "".
    virtual std::string readSerialNumber() const;

    // Sets `key` to `value`, stored literally: every line starting with key= is replaced, or the
    // entry is appended after a line break. Ends the process with status 2 when the file cannot be
    // read or saved. A key that is empty or holds "=" or a line break, or a value that holds a line
    // break, would not read back as written: it is refused with std::invalid_argument and the file
    // is left alone.
    void writeConfig(std::string key, std::string value) const;

    // Switches peripherals in the boot configuration: 'c' camera, 'i' I2C, 's' SPI, 'u' serial
    // port. Each switch is saved before the next is applied. Ends the process with status 1 when a
    // boot file cannot be read, 2 when one cannot be saved, and 11 (before anything is changed)
    // when a letter is unknown. The release number is read through the shell; when it cannot be
    // parsed, std::invalid_argument or std::out_of_range reaches the caller.
    void configurePeripherals(std::unordered_map<char, bool> peripherals) const;

    // The login token saved in "pubsubcode", decrypted with this board's serial number. Ends the
    // process with status 6 and "Run 'sudo zemrak-rpi-setup' to authenticate" when the file
    // cannot be read, and with status 8 when it cannot be decrypted or parsed.
    vex::pubsub::VexToken readCredentials() const;

    // Logs in at the login service (the second URL) and saves the token, encrypted for this
    // board, in "pubsubcode" with mode 600 (never wider, not even for a moment; the file is
    // replaced whole). False, with the reason on standard output, when the login is refused or
    // the service cannot be trusted; ends the process with status 2 when the file cannot be
    // saved and 7 when the token cannot be encrypted.
    bool writeCredentials(std::string user, std::string password) const;

    // The whole content of the file at `path`, taken as given (not relocated). Throws
    // rpi::FileNotFoundException when it cannot be opened and rpi::FileReadException when it
    // cannot be read.
    std::string readFile(std::string path) const;

    // Replaces the content of the file at `path` (taken as given), creating missing parent
    // directories. Throws rpi::DirectoryException, rpi::FileOpenException ("write") or
    // rpi::FileWriteException. A failure in the middle of writing can leave the file truncated.
    void writeFile(std::string path, std::string content) const;

    // The relocated path of a file of the configuration directory, e.g. filePath("raspi.server").
    std::string filePath(const std::string& fileName) const;

protected:
    const tokenEncryptor _encryptor;
    const std::string _defaultPubSubURL;
    const std::string _defaultLoginURL;
    const std::string _credentialFile;
    const std::string _serverFile;
    const std::string _settingsFile;
    const std::string _directory;
};
