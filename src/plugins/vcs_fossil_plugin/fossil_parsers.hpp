#pragma once
// The parser objects of the fossil sub-commands whose output is read line by line (changes,
// timeline, undo, stash, merge, sync, diff), and the two line walks they share.

#include <optional>
#include <span>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The diagnostic module paths of the Fossil module.
inline constexpr std::string_view kFossilParserTarget = "brevora::plugins::vcs_fossil_plugin::parser";
inline constexpr std::string_view kFossilMethodsTarget = "brevora::plugins::vcs_fossil_plugin::methods";

// Lines are read without their line end (raw) and trimmed (t); blank ones are skipped, and so
// is an echoed command line: a t whose ASCII-lower-cased form begins with one of `labels`. The
// path rule ends every walk: a path line (is_vcs_path_line) is a Change without marker, any
// other line Other with t.

// Command output: parse_vcs_summary_lines (rulings skipped; author, date, indented message
// lines; the path rule).
std::optional<VcsLines> parse_fossil_command_output(std::string_view text, std::span<const std::string_view> labels);

// Changes output: parse_vcs_status_code_path and parse_vcs_status_word_path lines as Change with
// their code; the path rule ("EDITED a.c" keeps its word and spacing).
std::optional<VcsLines> parse_fossil_status_lines(std::string_view text, std::span<const std::string_view> labels);

// parse_fossil_status_lines with "fossil changes".
class FossilChangesParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// parse_fossil_command_output with "fossil timeline", "fossil undo", "fossil stash",
// "fossil merge" and "fossil sync".
class FossilTimelineParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};
class FossilUndoParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};
class FossilStashParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};
class FossilMergeParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};
class FossilSyncParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "fossil diff": hunk content (DiffHunkState) is Text of the raw line before any other rule;
// rulings skipped; the echoed "fossil diff" or "fossil gdiff" skipped; "Index: {path}" Other
// "DIFF://{path}"; "index ", "--- ", "+++ " lines Other; "@@" lines RawLine; a raw line beginning
// with blank, "+" or "-" (no "+++", "---") Text of the raw line; the path rule.
class FossilDiffParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora
