// How /bin/sh will cut a command line into words and operators, as far as the allow-list needs to
// know it. Anything whose parse could differ between shells, or that could run a command hidden
// inside a word, is refused here rather than modelled.
#pragma once

#include <string>
#include <vector>

namespace rpi::shellsyntax {

enum class TokenKind {
    Word,         // a word, quotes and escapes included as written
    Separator,    // ";", "&", "&&", "|", "||" or "|&": the next simple command starts after it
    Redirection,  // "<", ">", ">>", ">&", ">|", "<<", "<&" or "<>"
};

struct Token {
    TokenKind kind;
    size_t begin;  // offsets into the line
    size_t end;
    bool substitution;  // a word holding a backquoted command
};

// Splits `line` into tokens. Returns false, leaving `tokens` unspecified, when the line holds:
// a control character (line breaks included); "(" or ")" outside quotes (subshells, process
// substitution, "$(", "$((" and function definitions); "$" followed by "(", "{", "[" or a quote
// anywhere but inside single quotes; an unterminated quote or backquote; a backslash at the end
// or inside backquotes.
bool tokenize(const std::string& line, std::vector<Token>& tokens);

// Whether `text` redirects to /dev/null somewhere: a ">" followed by optional white space and
// "/dev/null".
bool redirectsToDevNull(const std::string& text);

}  // namespace rpi::shellsyntax
