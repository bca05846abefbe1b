#pragma once
// The lines of a text that hold a secret only together with the lines around them (a private-key
// block, a name and its value's line, sibling "name" and "value" members): they reach one slice.

#include <string_view>
#include <utility>
#include <vector>

#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/named_value_members.hpp"
#include "core/redaction/private_key_lines.hpp"

namespace brevora {

// Whether some lines of `text` form such a group.
inline bool holds_secret_line_groups(std::string_view text) {
    return holds_name_value_lines(text) || holds_private_key_lines(text) || !named_value_member_groups(text).empty();
}

// Follows one text's lines in order; confined to one thread.
class SecretLines {
public:
    // Whether `line`, the next line, belongs to such a group.
    bool within(std::string_view line) {
        const bool key = keys_.within(line);
        const bool named = names_.within(line);
        const bool member = members_.within(line);
        return key || named || member;
    }
    // Whether the group of "value" and "name" members of the line last given to `within` goes on
    // past it (NamedValueMemberLines::binds_next): the line's slice must not end with it.
    bool binds_next() const noexcept { return members_.binds_next(); }
    // Whether the lines to come may hold a private-key marker (PrivateKeyLines::expect_markers).
    void expect_key_markers(bool may_hold) noexcept { keys_.expect_markers(may_hold); }
    // The text that the lines to come are views of, and its lines that may leave a name waiting
    // (NameValueLines::follow_text).
    void follow_text(std::string_view text, std::vector<std::size_t> name_candidates) {
        names_.follow_text(text, std::move(name_candidates));
        members_.follow_text(text);
    }
    // The same with the groups of members of `text` found beforehand (member_groups of another
    // follower of the same text), so that a text is searched for them once.
    void follow_text(std::string_view text, std::vector<std::size_t> name_candidates,
                     std::vector<ByteRange> member_groups) {
        names_.follow_text(text, std::move(name_candidates));
        members_.follow_text(text, std::move(member_groups));
    }
    // The groups of members of the text followed (named_value_member_groups).
    const std::vector<ByteRange>& member_groups() const noexcept { return members_.groups(); }
    // The lines to come are copies released together, views of `batch` rather than of the text
    // followed: the groups of members are found among them alone.
    void follow_batch(std::string_view batch) { members_.follow_text(batch); }

private:
    PrivateKeyLines keys_;
    NameValueLines names_;
    NamedValueMemberLines members_;
};

}  // namespace brevora
