#pragma once
// The parser objects of the CVS sub-commands whose output is read line by line (update, edit,
// commit, tag), and the line readers they share.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The diagnostic module paths of the CVS module.
inline constexpr std::string_view kCvsParserTarget = "brevora::plugins::vcs_cvs_plugin::parser";
inline constexpr std::string_view kCvsMethodsTarget = "brevora::plugins::vcs_cvs_plugin::methods";

// Every parser reads the lines trimmed (Unicode White_Space), skips blank ones and ends with
// to_doc_if_any. Their path rule, for a line nothing else claimed: a path line
// (is_vcs_path_line) is a Change without marker, any other line Other with its inline white
// space collapsed.

// "cvs update": the echoed "cvs update" and "cvs update: Updating …" lines (ASCII case ignored)
// skipped; "U a.c" (codes U A R M D C ? !) a Change with its code; else the path rule.
class CvsUpdateParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "cvs edit": the file of an echoed "cvs edit {file}" is kept pending; a line with a quoted
// path gives Status "edited({user})" (the text after "edited by ", ASCII case ignored in
// finding it) or "edited", and clears the pending file; other lines are Other. A text of
// nothing else gives Status "edit" with the pending file.
class CvsEditParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "cvs commit": "Checking in {file};" makes the file pending, a revision line ("1.2") after it
// its revision; the next other line gives Status {revision or "checkin"} {file} and Message
// {line}. Without a pending file, the path rule. A file still pending at the end gives its Status.
class CvsCommitParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "cvs tag": an echoed "cvs tag [-opts] NAME" sets the label "tag(NAME)" ("tag" without one);
// "cvs tag: Tagging …" is skipped; "T a.c" and lines with a quoted path give Status {label}
// {path}; other lines are Other.
class CvsTagParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The code and the rest of "U a.c": the first word is one byte and one of `codes`, and the
// rest after it, without its leading white space, is not empty.
std::optional<std::pair<char, std::string_view>> parse_cvs_marker_line(std::string_view line,
                                                                       std::string_view codes) noexcept;

// The text between the first `open` and the first `close` after it, trimmed, when it is not
// empty and looks_like_vcs_path accepts it.
std::optional<std::string_view> extract_quoted_path(std::string_view line, char open, char close);

// extract_quoted_path with "`" and "'", then "'" and "'", then '"' and '"': the first found.
std::optional<std::string_view> find_cvs_quoted_path(std::string_view line);

// With a pending path: appends Status {revision, or "checkin" without one} {path} and clears
// both. Without one: nothing, and the revision stays.
void push_checkin_status(VcsLines& lines, std::optional<std::string>& path, std::optional<std::string>& revision);

}  // namespace brevora
