// A refusing lexer for shell command lines.
#include "shellSyntax.h"

#include <cctype>
#include <cstring>

namespace rpi::shellsyntax {

namespace {

bool isControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool endsWord(char c) {
    return isBlank(c) || std::strchr(";&|<>()", c) != nullptr;
}

// "$(" and "$((" run commands; "${" can hold them; "$'" and "$\"" are quotes that some shells
// read with escapes of their own, so a lexer that does not model them would lose track of what is
// quoted.
bool isDangerousDollar(const std::string& line, size_t at) {
    return line[at] == '$' && at + 1 < line.size() &&
           std::strchr("({['\"", line[at + 1]) != nullptr;
}

// Scans a backquoted command starting at the opening "`"; returns the offset after the closing one
// or npos. A backslash inside would need the shell's second round of unescaping to be modelled,
// so it is refused.
size_t skipBackquoted(const std::string& line, size_t open) {
    for (size_t at = open + 1; at < line.size(); ++at) {
        if (line[at] == '\\') {
            return std::string::npos;
        }
        if (line[at] == '`') {
            return at + 1;
        }
    }
    return std::string::npos;
}

// Scans a double-quoted string starting at the opening quote; returns the offset after the
// closing one or npos.
size_t skipDoubleQuoted(const std::string& line, size_t open, bool& substitution) {
    for (size_t at = open + 1; at < line.size();) {
        const char c = line[at];
        if (c == '"') {
            return at + 1;
        }
        if (c == '\\') {
            at += 2;
        } else if (c == '`') {
            at = skipBackquoted(line, at);
            if (at == std::string::npos) {
                return at;
            }
            substitution = true;
        } else if (isDangerousDollar(line, at)) {
            return std::string::npos;
        } else {
            ++at;
        }
    }
    return std::string::npos;
}

// Scans one word starting at `begin`; returns its end or npos when it must be refused.
size_t skipWord(const std::string& line, size_t begin, bool& substitution) {
    size_t at = begin;
    while (at < line.size() && !endsWord(line[at])) {
        const char c = line[at];
        if (c == '\\') {
            if (at + 1 >= line.size()) {
                return std::string::npos;
            }
            at += 2;
        } else if (c == '\'') {
            const size_t close = line.find('\'', at + 1);
            if (close == std::string::npos) {
                return close;
            }
            at = close + 1;
        } else if (c == '"') {
            at = skipDoubleQuoted(line, at, substitution);
        } else if (c == '`') {
            at = skipBackquoted(line, at);
            substitution = true;
        } else if (isDangerousDollar(line, at)) {
            return std::string::npos;
        } else {
            ++at;
        }
        if (at == std::string::npos) {
            return at;
        }
    }
    return at;
}

// Length of the redirection operator at `at` (maximal munch, as the shell reads it).
size_t redirectionLength(const std::string& line, size_t at) {
    const char next = at + 1 < line.size() ? line[at + 1] : '\0';
    if (next == '\0') {
        return 1;
    }
    if (line[at] == '>') {
        return std::strchr(">&|", next) != nullptr ? 2 : 1;
    }
    return std::strchr("<&>", next) != nullptr ? 2 : 1;
}

}  // namespace

bool tokenize(const std::string& line, std::vector<Token>& tokens) {
    tokens.clear();
    for (char c : line) {
        if (isControl(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    for (size_t at = 0; at < line.size();) {
        const char c = line[at];
        const char next = at + 1 < line.size() ? line[at + 1] : '\0';
        if (isBlank(c)) {
            ++at;
        } else if (c == '(' || c == ')') {
            return false;
        } else if (c == ';') {
            tokens.push_back({TokenKind::Separator, at, at + 1, false});
            at += 1;
        } else if (c == '&' || c == '|') {
            const bool pair = next == '&' || (c == '|' && next == '|');
            const size_t length = pair ? 2 : 1;
            tokens.push_back({TokenKind::Separator, at, at + length, false});
            at += length;
        } else if (c == '<' || c == '>') {
            const size_t length = redirectionLength(line, at);
            tokens.push_back({TokenKind::Redirection, at, at + length, false});
            at += length;
        } else {
            bool substitution = false;
            const size_t end = skipWord(line, at, substitution);
            if (end == std::string::npos) {
                return false;
            }
            tokens.push_back({TokenKind::Word, at, end, substitution});
            at = end;
        }
    }
    return true;
}

bool redirectsToDevNull(const std::string& text) {
    static const std::string devNull = "/dev/null";
    for (size_t at = text.find('>'); at != std::string::npos; at = text.find('>', at + 1)) {
        size_t target = at + 1;
        while (target < text.size() && std::isspace(static_cast<unsigned char>(text[target]))) {
            ++target;
        }
        if (text.compare(target, devNull.size(), devNull) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace rpi::shellsyntax
