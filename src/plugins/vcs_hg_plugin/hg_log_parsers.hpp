#pragma once
// The parser objects of the changeset listings: hg log (the changeset blocks, or the one-line
// form of a "--style" template such as "12 fix parser (alice, 2024-01-02)"), and hg heads,
// outgoing, incoming and parents (the changeset blocks under their own echoed command).

#include <optional>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// Whether the text is the one-line form: an "hg log" line (after leading white space) holding
// "--style" (any case), and every other non-blank line beginning with an ASCII digit and
// holding " (", with at least one such line.
bool is_hg_log_compact_oneline(std::string_view text);

// The lines of the one-line form, all Other. Each line (the "hg log" line and blank ones
// skipped) is cut at its first " (" into the head word, the rest, and the user and date inside
// the parentheses (trailing ")" removed, cut at ", "); "12[tip] x" reads as "12 tip x". When
// every entry that names a user names the same one, and likewise a date, the first line is
// "OW:{author handle} DT:{date}" and the entries follow as "{head} {rest}"; otherwise each entry
// is "{head} {rest} ({user}, {date})", empty parts left out.
VcsLines parse_hg_log_compact_oneline(std::string_view text);

// hg log: the one-line form when is_hg_log_compact_oneline, else the changeset records without
// the echoed "hg log".
class HgLogParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The changeset records without the echoed "hg heads", "hg outgoing", "hg incoming" or
// "hg parents".
class HgHeadsParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

class HgOutgoingParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

class HgIncomingParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

class HgParentsParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora
