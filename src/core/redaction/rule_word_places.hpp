#pragma once
// Where the words that the redaction rules need stand in a text without terminal escapes, found in
// one pass, so that its lines are not read again only to learn that they hold no secret.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/utils/text_utils.hpp"

namespace brevora {

// Where the fixed parts of the built-in rules and the JSON escapes that may spell one
// (RedactionRules::literals without custom rules), and "authorization", which a name that waits for its value on a later
// line may end with, may stand in one text: the occurrences of pieces of those words, each word
// holding one in any ASCII case. Found only for a text that strip_ansi leaves as it stands
// (strip_ansi_keeps_lines), so that each run of its lines is what the rules read of it. A text
// dense with pieces is not recorded in full: then only `complete` tells, and every question is
// left to the full checks.
class RuleWordPlaces {
public:
    // More occurrences than this are not recorded.
    static constexpr std::size_t kMaxRecorded = 4096;

    explicit RuleWordPlaces(std::string_view text);

    // Whether the text holds no piece, so none of the words: without custom rules, no part of it holds a secret,
    // no line of it leaves a name waiting (waiting_line_candidates) and no "name" member of it
    // names a secret.
    bool none() const noexcept { return complete_ && found_.empty(); }
    // Whether the text may hold a private-key marker: false when it holds no piece of "private key".
    bool may_hold_key_marker() const noexcept { return !complete_ || key_piece_; }
    // Whether `part`, a view of the text that is a run of its whole lines (with or without the
    // line end of its last line), holds no piece, so none of the words; false for any other text.
    bool clears(std::string_view part) const noexcept;

private:
    std::string_view text_;
    std::vector<ByteRange> found_;  // the pieces, in the order of their ends
    bool complete_ = true;
    bool key_piece_ = false;  // the piece of "private key" occurs
};

// While a scope lives on the calling thread, holds_secret answers for the runs of lines of its
// text that hold none of the words (RuleWordPlaces::clears) without reading them; the previous
// scope stands again when it ends.
class KnownRuleWords {
public:
    explicit KnownRuleWords(const RuleWordPlaces& places) noexcept;
    ~KnownRuleWords();
    KnownRuleWords(const KnownRuleWords&) = delete;
    KnownRuleWords& operator=(const KnownRuleWords&) = delete;

    // Whether the innermost scope on this thread clears `part`.
    static bool clear(std::string_view part) noexcept;

private:
    const RuleWordPlaces& places_;
    const KnownRuleWords* outer_;
};

}  // namespace brevora
