#pragma once
// Line helpers that the parser objects of the Mercurial, Perforce, CVS, Bazaar, Fossil and
// Darcs modules share (the Subversion module has its own path test), each reporting its span
// under the calling module's path (`span_target`; empty: no span).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The collected lines as a parser's result: none for an empty list, else the list unchanged.
// Parsers end with it, so that output in which they recognised nothing is left unchanged.
std::optional<VcsLines> to_doc_if_any(VcsLines lines, std::string_view span_target = {});

// Whether a token is a file path. Judged on the token without its leading and trailing double
// quotes (t), the first rule that decides: t holds "@", begins with "http://" or "https://", or
// holds one of "();=<>": no. t begins with "." and has neither "/" nor "\" and only ASCII
// letters, digits and "_" after the dot (".hgignore", ".", ".com"): no. t holds "/" or "\", or
// ends with ".rs", ".md", ".txt" or ".lock": yes. t holds no blank (U+0020), a "." and an
// ASCII letter: yes. Otherwise yes exactly when t begins with "." ("..", ". x", ".x-y").
bool looks_like_vcs_path(std::string_view token, std::string_view span_target = {});

// Whether a trimmed line is a path line of a parser's path rule: looks_like_vcs_path accepts it,
// it holds no ":" and it has at most 219 bytes.
bool is_vcs_path_line(std::string_view line, std::string_view span_target = {});

// A path line (is_vcs_path_line) as a Change without marker, any other line as Other: the last
// rule of most line walks.
VcsLine vcs_path_or_other_line(std::string_view line, std::string_view span_target = {});

// Whether a trimmed line is a ruling: three bytes or more, each "-" or "=".
bool is_vcs_ruling_line(std::string_view line) noexcept;

// Whether the line, ASCII case ignored, begins with one of `prefixes` (lower case): an echoed
// command line ("fossil timeline", "darcs record") that a parser skips.
bool starts_with_vcs_echo(std::string_view line, std::span<const std::string_view> prefixes) noexcept;

// The lines of the summary a command prints (fossil timeline, undo, stash, merge and sync;
// darcs record, amend and obliterate), each raw (without its line end) and trimmed (t), blank
// ones skipped: rulings and echoed command lines (starts_with_vcs_echo) skipped; "author:",
// "committer:" and "user:" lines (ASCII case ignored) Author with t; "date:" and "timestamp:"
// lines Date with the text after the first ":", trimmed; a raw line indented by four blanks or a
// tab Message with t; else vcs_path_or_other_line. None when no line is left.
std::optional<VcsLines> parse_vcs_summary_lines(std::string_view text, std::span<const std::string_view> echo_prefixes,
                                                std::string_view span_target = {});

// "M  src/a.c" as ('M', "src/a.c"), the Fossil and Darcs status line: the text before the first
// white space is one or two of the codes "?ACDIMR~!" (the first one counts), and the rest, without
// its leading white space, is not empty. Span "parse_simple_status_path".
std::optional<std::pair<char, std::string_view>> parse_vcs_status_code_path(std::string_view line,
                                                                          std::string_view span_target = {});

// "modified:   src/a.c" as ('M', "src/a.c"): the ASCII-lower-cased line begins with "modified:"
// (M), "added:" (A), "removed:" (D), "deleted:" (D) or "renamed:" (R), tried in this order, and
// the rest after the first that matches, trimmed, is not empty. Span "parse_status_word_and_path".
std::optional<std::pair<char, std::string_view>> parse_vcs_status_word_path(std::string_view line,
                                                                            std::string_view span_target = {});

// The words of the text (runs of non-white-space characters, Unicode White_Space) joined by
// single blanks; the empty text for white space only.
std::string collapse_inline_whitespace(std::string_view text, std::string_view span_target = {});

}  // namespace brevora
