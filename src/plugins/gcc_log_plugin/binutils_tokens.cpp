/*
 * Appends to a string the caller owns: one function rejoins words with single blanks, the other
 * writes a line of counts under a given head. Text already in `out` stays as it is.
 */
#include "plugins/gcc_log_plugin/binutils_tokens.hpp"

#include <fmt/format.h>

namespace brevora {

void append_joined_tokens(std::string& out, std::string_view text) {
    bool first = true;
    for (const std::string_view word : whitespace_words(text)) {
        if (!first) out += ' ';
        out.append(word);
        first = false;
    }
}

void append_count_line(std::string& out, std::string_view head, const std::map<std::string_view, std::uint64_t>& counts) {
    if (counts.empty()) return;
    out.append(head);
    for (const auto& [key, count] : counts) fmt::format_to(std::back_inserter(out), " {}={}", key, count);
    out += '\n';
}

}  // namespace brevora
