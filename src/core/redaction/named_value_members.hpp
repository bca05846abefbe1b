#pragma once
// The "value" member of an environment entry whose "name" member names a secret, found with the
// two members in either order and other members between them, in an object or a YAML list item.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/redaction/redaction_edits.hpp"
#include "core/utils/cow_text.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

// Whether the run of name characters `name` holds a word that the secret-assignment rule takes:
// "token", "secret", "password", or "key" after "api" or "private" (and an optional "_" or
// "-"). Other runs hold only the "key" of some other word.
bool names_secret(std::string_view name);

// `text` with the value of every "value" member written "[SEC]" whose sibling "name" member
// names a secret ({"value":"X","a":1,"name":"API_TOKEN"}; "- value: X" then "  name: DB_PASSWORD"):
// members of one object (between "{" and its "}", quoted or bare keys, ":" or "="), or of one
// item of a YAML block list (the "- " line and the lines at the column of its first key). A
// quoted value becomes "[SEC]" between its quotes; a value that is empty, an object, a list, a
// block scalar or a marker already stays. `trail`, when given, is told what was replaced. Linear
// in the text's length.
CowText redact_named_values(std::string_view text, EditTrail* trail = nullptr);

// Whether `text` holds a "name" member or attribute whose value names a secret, in any layout
// of quotes and white space around its ":" or "=".
bool holds_secret_name_member(std::string_view text);

// The groups of lines of `text` that lie from the start of an object or list item (its "{" or
// "-") to the later of its "value" member and its sibling "name" member naming a secret, in
// either order, when the two stand on different lines: each from the start of its first line
// to one byte past the start of its later member, in order, groups that overlap or touch joined.
// Such lines reach their slice together wherever a text is cut. None when `text` holds no "name"
// member naming a secret (holds_secret_name_member). Linear in the text's length.
std::vector<ByteRange> named_value_member_groups(std::string_view text);
// The same for a text known to hold nothing that strip_ansi removes when `plain` is true
// (strip_ansi_keeps_lines), which is then not looked at for escapes again.
std::vector<ByteRange> named_value_member_groups(std::string_view text, bool plain);

// Where a cut of `text` at the line start `cut` should go so that it parts no group of
// `groups` (named_value_member_groups of `text`): past the line of the group's later member when
// the cut falls inside a group, or `cut` itself.
std::size_t cut_past_member_group(std::string_view text, std::span<const ByteRange> groups, std::size_t cut) noexcept;

// Follows one text's lines in order and tells which of them lie in a group of
// named_value_member_groups: none of them may stand for itself as a repeated block's reference,
// and no slice ends after one whose group goes on. Confined to one thread.
class NamedValueMemberLines {
public:
    // The lines given from now on are views of `text` (none of them lies in such a group when
    // `text` is empty).
    void follow_text(std::string_view text);
    // The same with the groups of `text` found beforehand (named_value_member_groups).
    void follow_text(std::string_view text, std::vector<ByteRange> groups);
    // The groups of the text followed.
    const std::vector<ByteRange>& groups() const noexcept { return spans_; }
    // Whether `line`, the next line, lies in such a group. The usual text, which holds no "name"
    // member naming a secret, costs a test of an empty list.
    bool within(std::string_view line) noexcept {
        binds_next_ = false;
        if (spans_.empty()) return false;
        const std::size_t at = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(line.data()) -
                                                        reinterpret_cast<std::uintptr_t>(text_.data()));
        return at < text_.size() && within_spans(at, line.size());
    }
    // Whether the group of the line last given to `within` goes on past that line.
    bool binds_next() const noexcept { return binds_next_; }

private:
    bool within_spans(std::size_t at, std::size_t length) noexcept;

    std::string_view text_;
    std::vector<ByteRange> spans_;  // in order, neither overlapping nor touching
    std::size_t next_ = 0;          // the first span not passed yet
    bool binds_next_ = false;
};

}  // namespace brevora
