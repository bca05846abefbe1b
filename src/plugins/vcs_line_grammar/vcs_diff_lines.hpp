#pragma once
// What the diff parsers of the line-grammar modules share: where a parser stands in a hunk (the
// lines after an "@@" header that are content, which no other rule may read), their walk over
// the lines, and the records of the unified-diff lines.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"

namespace brevora {

// A hunk runs from a line whose trimmed form begins with "@@" to the first line that is not blank
// and whose raw form (the line without its line end) begins with none of blank, "+", "-", "\".
// Inside it a raw line beginning with blank, "+" or "-" is content: " =====" and "---" are a
// context and a removed line, not a ruling or a file header.
class DiffHunkState {
public:
    // Whether `raw` is content of the open hunk; a line that ends the hunk closes it.
    bool is_content(std::string_view raw) noexcept {
        if (!in_hunk_) return false;
        if (!raw.empty() && (raw[0] == ' ' || raw[0] == '+' || raw[0] == '-')) return true;
        if (!raw.starts_with('\\') && !is_blank(raw)) in_hunk_ = false;
        return false;
    }

    // After the other rules read a line (trimmed): an "@@" line opens a hunk.
    void after(std::string_view trimmed) noexcept {
        if (trimmed.starts_with("@@")) in_hunk_ = true;
    }

private:
    bool in_hunk_ = false;
};

// The walk of a diff parser: hunk content (DiffHunkState) as a record of `content_kind` holding
// the raw line, read by no other rule; blank lines skipped; every other line, raw (without its
// line end) and trimmed, handed to `on_line(raw, t, out)`. The collected lines through
// to_doc_if_any.
template <class OnLine>
std::optional<VcsLines> parse_vcs_diff_lines(std::string_view text, VcsLineKind content_kind,
                                             std::string_view span_target, OnLine&& on_line) {
    VcsLines out;
    out.reserve(line_count(text));
    DiffHunkState hunk;
    for (const std::string_view raw : lines_trim_cr(text)) {
        if (hunk.is_content(raw)) {
            out.push_back(VcsLine::of(content_kind, std::string(raw)));
            continue;
        }
        const std::string_view t = trim(raw);
        if (t.empty()) continue;
        on_line(raw, t, out);
        hunk.after(t);
    }
    return to_doc_if_any(std::move(out), span_target);
}

// The record of a unified-diff line, `raw` without its line end and `t` trimmed: "index ", "--- "
// and "+++ " lines Other with t, "@@" lines RawLine with t, a raw line beginning with blank, "+" or
// "-" (t not beginning with "+++" or "---") Text with the raw line; none for any other line.
std::optional<VcsLine> unified_diff_line(std::string_view raw, std::string_view t);

}  // namespace brevora
