#pragma once
// Reading an echoed command line: its words as a shell would split them, and the
// normalised name of the program word.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// The words of a command line. White space (Unicode White_Space) separates words
// outside quotes; single quotes keep everything up to the next single quote; in
// double quotes a backslash escapes only a double quote or a backslash. Quoted runs
// and the characters touching them form one word; empty words are dropped. Nothing
// when a quoted run is left open.
std::optional<std::vector<std::string>> split_shell_words(std::string_view line);

// The same words put in the first places of `words`, whose strings keep their room: a list
// reused from line to line allocates only for more or longer words than it held. Their count;
// nothing when a quoted run is left open (the places are then undefined).
std::optional<std::size_t> split_shell_words_into(std::string_view line, std::vector<std::string>& words);

// The first word that split_shell_words would give, without building the others.
struct FirstShellWord {
    bool quotes_closed = true;        // false when a quoted run is left open: no word then
    std::optional<std::string> word;  // none for a line without words
};
FirstShellWord first_shell_word(std::string_view line);

// The program name of a word: without surrounding double quotes and directories
// ("/" and "\" both separate, a drive prefix is not a component), ASCII lower case,
// one trailing ".exe", ".cmd", ".bat", ".com" or ".ps1" removed. A word whose last
// component is ".." or that has none is used as given.
std::string normalize_program_name(std::string_view word);

// The same name as a view into `word`, before lower-casing: normalize_program_name is its
// ASCII-lower-cased copy. Allocates nothing.
std::string_view program_name_part(std::string_view word) noexcept;

}  // namespace brevora
