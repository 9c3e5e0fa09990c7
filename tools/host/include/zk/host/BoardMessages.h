// The texts a board sends the remote host: discovery answers, answers on the response topic, and
// the output of shell commands. Parsing refuses anything malformed instead of guessing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zk::host {

// One board's discovery answer: "SERIAL&NAME&VERSION&CODE;".
struct BoardInfo {
    std::string serial;
    std::string name;
    std::string version;       // the board software's release, e.g. "24.2.0"
    std::string availability;  // "1" free, "2" in use, "3" host too new, "4" token expires soon

    // Nothing for a text that is not one discovery answer (missing fields, empty serial, an
    // availability other than 1-4, characters after the closing ";").
    static std::optional<BoardInfo> parse(const std::string& text);
    // "free", "in use", "host version newer than the board", "board token expires soon".
    std::string availabilityText() const;
};

// One message of the board's response topic: "s" + text, or "b" + Base64 of bytes.
struct Answer {
    enum class Kind { Text, Bytes };

    Kind kind = Kind::Text;
    std::string text;            // Kind::Text
    std::vector<uint8_t> bytes;  // Kind::Bytes; never empty

    // Nothing for an empty message, another prefix, or Base64 that is malformed or empty.
    static std::optional<Answer> parse(const std::string& message);
    // The one status byte of a one-byte answer (requests 05, 10, 12), else nothing.
    std::optional<uint8_t> statusByte() const;
};

// The answer to a shell request: the command's output and its exit code, split at the marker
// "ZKSSHEXITCODE", or the board's refusal.
struct ShellResult {
    bool refused = false;  // the board's allow-list turned the line down
    std::string output;
    std::optional<int> exitCode;  // nothing when the marker is missing (command not started)

    static ShellResult parse(const std::string& answerText);
};

// Base64 of RFC 4648 (standard alphabet, "=" padding) as it travels on the topics.
std::string encodeBase64(const std::vector<uint8_t>& bytes);
// Nothing for malformed text.
std::optional<std::vector<uint8_t>> decodeBase64(const std::string& text);

}  // namespace zk::host
