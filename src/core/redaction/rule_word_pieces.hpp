#pragma once
// Which pieces of the words that the redaction rules need a text without terminal escapes holds,
// found in one pass, so that the searches that cannot find anything without them are not run.

#include <cstdint>
#include <string_view>

namespace brevora {

// The pieces that one text holds of the fixed parts of the built-in rules and the JSON escapes
// that may spell one (RedactionRules::literals without custom rules), and of "authorization",
// which a name that waits for its value on a later line may end with; each of those words holds
// a piece in any ASCII case. Looked for only in a text that strip_ansi leaves as it stands
// (strip_ansi_keeps_lines), so that each run of its lines is what the rules read of it. A colour
// code spelt in a JSON escape ("\u001b[32m") spells no letter: it is no piece, and the pieces of
// the text without such codes count as well, since some readings join the words around one. The
// look stops at the first piece of a word that lines holding a secret only together need.
class RuleWordPieces {
public:
    explicit RuleWordPieces(std::string_view text);

    // Whether the text holds no piece, so none of the words: without custom rules, no part of it
    // holds a secret, alone or with the lines around it.
    bool none() const noexcept { return found_ == 0; }
    // Whether some lines of the text may hold a secret only together: a private-key marker
    // (holds_private_key_marker), a line that leaves a name waiting (waiting_line_candidates) or a
    // "name" member that names a secret (holds_secret_name_member). It holds a piece of a key's
    // name, of "token", "secret", "password", "authorization" or "bearer", of a letter that folds
    // to an ASCII one or of a JSON escape; without one, each of those searches finds nothing.
    bool may_hold_secret_lines() const noexcept;
    // Whether `part`, a view of the text that is a run of its whole lines (with or without the
    // line end of its last line), holds none of the words because the text holds none; false for
    // any other text.
    bool clears(std::string_view part) const noexcept;

private:
    std::string_view text_;
    std::uint64_t found_ = 0;  // a bit per piece found
};

// While a scope lives on the calling thread, holds_secret answers for the runs of lines of its
// text (RuleWordPieces::clears) without reading them; the previous scope stands again when it
// ends.
class KnownRuleWords {
public:
    explicit KnownRuleWords(const RuleWordPieces& pieces) noexcept;
    ~KnownRuleWords();
    KnownRuleWords(const KnownRuleWords&) = delete;
    KnownRuleWords& operator=(const KnownRuleWords&) = delete;

    // Whether the innermost scope on this thread clears `part`.
    static bool clear(std::string_view part) noexcept;

private:
    const RuleWordPieces& pieces_;
    const KnownRuleWords* outer_;
};

}  // namespace brevora
