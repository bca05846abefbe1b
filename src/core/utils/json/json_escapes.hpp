#pragma once
// The escapes of JSON strings: the one-character escapes ("\n", "\"", ...) and the bytes they
// stand for.

#include <optional>

namespace brevora {

// The byte that the escape of one character `c` ("\c") stands for, or nothing for any other escape.
constexpr std::optional<char> json_short_escape(char c) noexcept {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return std::nullopt;
    }
}

}  // namespace brevora
