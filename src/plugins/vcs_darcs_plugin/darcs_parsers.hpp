#pragma once
// The parser objects of the darcs sub-commands whose output is read line by line (status,
// whatsnew, record, amend, obliterate, diff), and the line walks they share.

#include <optional>
#include <span>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The diagnostic module paths of the Darcs module.
inline constexpr std::string_view kDarcsParserTarget = "brevora::plugins::vcs_darcs_plugin::parser";
inline constexpr std::string_view kDarcsMethodsTarget = "brevora::plugins::vcs_darcs_plugin::methods";

// "hunk ./src/a.c 12" as a Change without marker holding the patched file; none for a line
// that does not begin with "hunk " or names no file.
std::optional<VcsLine> parse_darcs_hunk_record(std::string_view line);

// Status and whatsnew output, lines trimmed and blank ones skipped: echoed command lines (ASCII
// case ignored: `skip_prefixes`) skipped; parse_vcs_status_code_path and
// parse_vcs_status_word_path lines as Change with their code ("M ./a.c -1 +2"); hunk lines;
// vcs_path_or_other_line.
std::optional<VcsLines> parse_darcs_status_lines(std::string_view text, std::span<const std::string_view> skip_prefixes);

// Record, amend and obliterate output: parse_vcs_summary_lines with `skip_prefixes`.
std::optional<VcsLines> parse_darcs_patch_summary(std::string_view text, std::span<const std::string_view> skip_prefixes);

// parse_darcs_status_lines skipping "darcs status" and "darcs whatsnew".
class DarcsStatusParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// parse_darcs_status_lines skipping "darcs whatsnew".
class DarcsWhatsnewParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// parse_darcs_patch_summary skipping "darcs record", "darcs amend" and "darcs obliterate".
class DarcsRecordParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};
class DarcsAmendParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};
class DarcsObliterateParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "darcs diff": hunk content (DiffHunkState) is Text of the raw line before any other rule;
// rulings and the echoed "darcs diff …" skipped; "Index: {path}" a DiffHeader of the path on both
// sides; unified_diff_line records; hunk lines; vcs_path_or_other_line.
class DarcsDiffParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora
