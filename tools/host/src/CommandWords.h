// Reading a command's words one by one, with refusals that name the word and what was expected.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zk/host/HostError.h"
#include "zk/io_packet_codec.h"

namespace zk::host {

class CommandWords {
public:
    // `words` is the whole command; reading starts after the first `skip` words. `command` names
    // it in messages; empty: its first two words.
    CommandWords(const std::vector<std::string>& words, std::size_t skip, std::string command = "");

    // The next word, or HostError(Usage) "missing <name>".
    std::string next(const std::string& name);
    bool atEnd() const;
    // HostError(Usage) when words are left over.
    void expectEnd() const;

    // Decimal or 0x-hexadecimal, within [min, max].
    uint32_t number(const std::string& name, uint32_t min, uint32_t max);
    // A finite decimal number within [min, max].
    double real(const std::string& name, double min, double max);
    // One of `choices`; returns its index.
    std::size_t choice(const std::string& name, const std::vector<std::string>& choices);
    // Every remaining word joined and read as hexadecimal bytes (spaces allowed); at least one.
    io::Bytes hexBytes(const std::string& name);

    // Remaining words of the form key=value (or a bare flag) among `allowed`; a repeated or
    // unknown key is refused. Consumes them all.
    std::map<std::string, std::string> options(const std::vector<std::string>& allowed);

    // Converts an option's value as number() does.
    static uint32_t numberValue(const std::string& name, const std::string& text, uint32_t min,
                                uint32_t max);

    // The command's name for messages: its first two words.
    const std::string& command() const { return _command; }

private:
    const std::vector<std::string>& _words;
    std::size_t _next;
    std::string _command;
};

[[noreturn]] void usageError(const std::string& message);

}  // namespace zk::host
