#pragma once
// Summaries of three hg commands no line parser serves well: graft (a "grafting " line per
// changeset among merge chatter), histedit (a plan and a long commented help block) and the
// shelve listing (one line per shelved change). The first line of the text (the echoed command)
// heads each summary as it stands; the result is trimmed.

#include <string>
#include <string_view>

namespace brevora {

// The first line, "[GRAFT] {n} changesets grafted", each grafting line without "grafting ", then
// every failure line (is_hg_failure_line) as it stands, so that a graft stopped by a conflict
// says so. The text unchanged without a "grafting " line after the first.
std::string compress_graft(std::string_view text);

// The first line, then, once the "# Edit history between " help marker was seen and a plan
// action ("pick ", "p ", "edit ", "fold ", … "b ") counted, "[HISTEDIT] {n} changesets
// (interactive mode, help suppressed)", then every line after the first that is neither blank
// nor a "#" comment, as it stands.
std::string compress_histedit(std::string_view text);

// More than five shelve lines (holding " files, " or " file, "): the first line,
// "[SHELVE] {n} shelves (first 5 shown, {n - 5} omitted)" and the first five; else the text
// unchanged.
std::string compress_shelve_list(std::string_view text);

// compress_graft and compress_histedit through guard_no_inflation.
std::string compact_hg_graft_enhanced(std::string_view text);
std::string compact_hg_histedit_enhanced(std::string_view text);

// compress_shelve_list when the first line holds "--list" or "-l" (any case), else
// process_parser with HgShelveParser; through guard_no_inflation.
std::string compact_hg_shelve_enhanced(std::string_view text);

}  // namespace brevora
