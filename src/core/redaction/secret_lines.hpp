#pragma once
// The lines of a text that hold a secret only together with the lines around them: those of a
// private-key block, and a name with the lines up to the one that carries its value. They reach
// their slice together, so none of them may stand for itself as a repeated block's reference.

#include <string_view>
#include <utility>
#include <vector>

#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/private_key_lines.hpp"

namespace brevora {

// Whether some lines of `text` form such a group.
inline bool holds_secret_line_groups(std::string_view text) {
    return holds_name_value_lines(text) || holds_private_key_lines(text);
}

// Follows one text's lines in order; confined to one thread.
class SecretLines {
public:
    // Whether `line`, the next line, belongs to such a group.
    bool within(std::string_view line) {
        const bool key = keys_.within(line);
        const bool named = names_.within(line);
        return key || named;
    }
    // Whether the lines to come may hold a private-key marker (PrivateKeyLines::expect_markers).
    void expect_key_markers(bool may_hold) noexcept { keys_.expect_markers(may_hold); }
    // The text that the lines to come are views of, and its lines that may leave a name waiting
    // (NameValueLines::follow_text).
    void follow_text(std::string_view text, std::vector<std::size_t> name_candidates) noexcept {
        names_.follow_text(text, std::move(name_candidates));
    }

private:
    PrivateKeyLines keys_;
    NameValueLines names_;
};

}  // namespace brevora
