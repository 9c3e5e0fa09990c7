// Parsing of what boards send the remote host.
#include "zk/host/BoardMessages.h"

#include "foundation/crypto/utils/Base64.h"

namespace zk::host {
namespace {

// ShellResult::parse splits at the last occurrence of this marker, and only when one to three
// decimal digits follow it up to the very end of the text.
constexpr const char* kExitMarker = "ZKSSHEXITCODE";
// Only an answer exactly equal to this text counts as a refusal; output that merely contains it
// stays ordinary output.
constexpr const char* kRefusal = "unsupported command";

// Splits at every '&'; empty fields are kept so a missing field shows as one.
std::vector<std::string> splitFields(const std::string& text) {
    // For example, "a&&b" gives "a", "", "b", and an empty text gives one empty field, so callers
    // can check the field count.
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        // At the last field `end` is npos, and substr(start, npos - start) takes the rest of the
        // text.
        const auto end = text.find('&', start);
        fields.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return fields;
        }
        start = end + 1;
    }
}

}  // namespace

std::optional<BoardInfo> BoardInfo::parse(const std::string& text) {
    if (text.empty() || text.back() != ';') {
        return std::nullopt;
    }
    // The closing ';' is dropped before splitting, so "S1&Board&24.2.0&1;" yields the four fields
    // "S1", "Board", "24.2.0", "1".
    const auto fields = splitFields(text.substr(0, text.size() - 1));
    // The availability must be exactly one character from '1' to '4', so "01" or "5" is refused.
    // The name and version may be empty.
    if (fields.size() != 4 || fields[0].empty() || fields[3].size() != 1 || fields[3][0] < '1' ||
        fields[3][0] > '4') {
        return std::nullopt;
    }
    // A ';' inside the fields would mean two answers run together or a garbled one.
    for (const auto& field : fields) {
        if (field.find(';') != std::string::npos) {
            return std::nullopt;
        }
    }
    // Aggregate order is serial, name, version, availability, matching the field order on the
    // wire.
    return BoardInfo{fields[0], fields[1], fields[2], fields[3]};
}

std::string BoardInfo::availabilityText() const {
    if (availability == "1")
        return "free";
    if (availability == "2")
        return "in use";
    if (availability == "3")
        return "host version newer than the board";
    if (availability == "4")
        return "board token expires soon";
    // Reached for a default-constructed BoardInfo; a parsed one always holds "1" to "4".
    return "unknown";
}

std::optional<Answer> Answer::parse(const std::string& message) {
    if (message.empty()) {
        return std::nullopt;
    }
    Answer answer;
    if (message[0] == 's') {
        answer.kind = Kind::Text;
        // Everything after the prefix is taken verbatim, so "s" alone is a valid answer with empty
        // text.
        answer.text = message.substr(1);
        return answer;
    }
    if (message[0] != 'b') {
        return std::nullopt;
    }
    auto bytes = decodeBase64(message.substr(1));
    // Rejecting an empty decode keeps the rule that Kind::Bytes always carries at least one byte.
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    answer.kind = Kind::Bytes;
    answer.bytes = std::move(*bytes);
    return answer;
}

std::optional<uint8_t> Answer::statusByte() const {
    // A text answer or a longer byte answer has no status byte, even if its first byte looks like
    // one.
    if (kind != Kind::Bytes || bytes.size() != 1) {
        return std::nullopt;
    }
    return bytes[0];
}

ShellResult ShellResult::parse(const std::string& answerText) {
    ShellResult result;
    if (answerText == kRefusal) {
        result.refused = true;
        return result;
    }
    // The marker ends the answer; a command may print the word itself, so take the last one.
    const auto marker = answerText.rfind(kExitMarker);
    if (marker == std::string::npos) {
        result.output = answerText;
        return result;
    }
    // The digits run to the end of the text. "hi\nZKSSHEXITCODE0" gives output "hi\n" and exit
    // code 0, but a trailing newline after the digits makes the whole text output with no exit
    // code.
    const std::string digits =
        answerText.substr(marker + std::char_traits<char>::length(kExitMarker));
    // At most three unsigned digits keeps std::stoi well inside int range, and a sign or blank is
    // refused.
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        result.output = answerText;
        return result;
    }
    result.output = answerText.substr(0, marker);
    result.exitCode = std::stoi(digits);
    return result;
}

std::string encodeBase64(const std::vector<uint8_t>& bytes) {
    // The library encodes to UTF-16, so the result is narrowed here.
    const std::u16string text = foundation::crypto::utils::base64Encode(bytes);
    // The alphabet is ASCII, so each UTF-16 unit is one character.
    return std::string(text.begin(), text.end());
}

std::optional<std::vector<uint8_t>> decodeBase64(const std::string& text) {
    try {
        // Each char is widened to one UTF-16 unit; any std::exception the decoder throws for
        // malformed input becomes nullopt.
        return foundation::crypto::utils::base64Decode(std::u16string(text.begin(), text.end()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace zk::host
