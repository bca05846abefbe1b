#pragma once
// The secret-redaction rules: ten built-in rules compiled once per process, and the user's
// custom rules and allowlisted literals read from two files in the current directory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/plugin_dispatcher/claim_literals.hpp"
#include "core/redaction/redaction_edits.hpp"
#include "core/redaction/redaction_memo.hpp"
#include "core/redaction/text_forms.hpp"
#include "core/utils/cow_text.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/sharded_map.hpp"

namespace brevora {

// A redaction marker and the name of the rule kind that writes it.
struct RedactionMarker {
    std::string_view marker;
    std::string_view rule_name;
};

// Every marker, in legend order.
inline constexpr std::array<RedactionMarker, 10> kRedactionMarkers{{
    {"[UR]", "user-rule-redaction"},
    {"[SEC]", "secret-redaction"},
    {"[LLMKEY]", "llm-api-key-redaction"},
    {"[AWSKEY]", "aws-secret-key-redaction"},
    {"[AWSID]", "aws-access-key-id-redaction"},
    {"[GHTOK]", "github-token-redaction"},
    {"[BEARER]", "bearer-token-redaction"},
    {"[JWT]", "jwt-redaction"},
    {"[DBCRED]", "db-credential-redaction"},
    {"[PK]", "private-key-redaction"},
}};

// What a custom rule's match becomes, unless the whole match is allowlisted.
inline constexpr std::string_view kUserRuleMarker = "[UR]";

// The two user files, looked up in the current directory. The first holds one pattern per
// line (it is not read as TOML), the second one exempt literal per line.
inline constexpr std::string_view kCustomRulesFile = ".brevora-redact.toml";
inline constexpr std::string_view kAllowlistFile = ".brevora-redact-allowlist";

// A rules file may hold more than a redaction can afford to run on every slice: patterns
// beyond these limits are skipped, as a pattern beyond the engine's size limits is.
inline constexpr std::size_t kMaxCustomRules = 256;
inline constexpr std::size_t kMaxCustomRuleBytes = 64 * 1024;

using AllowList = std::unordered_set<std::string, TransparentStringHash, std::equal_to<>>;

// A number that tells a rule set from every other one the process builds; a copy gets a number
// of its own, since it may be changed before it is used.
struct RuleSetSerial {
    RuleSetSerial() noexcept : value(next()) {}
    RuleSetSerial(const RuleSetSerial&) noexcept : value(next()) {}
    RuleSetSerial& operator=(const RuleSetSerial&) noexcept {
        value = next();
        return *this;
    }

    std::uint64_t value;

private:
    static std::uint64_t next() noexcept;
};

// The user's rules in file order and the literals that exempt their matches. Immutable once
// filled.
struct UserRedactionRules {
    std::vector<Regex> rules;
    AllowList allowlist;
    RuleSetSerial serial;
};

// The compiled patterns of a rules file's text: one per line that is neither blank nor a
// comment (first non-blank character "#"), trimmed; lines that do not compile are skipped.
std::vector<Regex> read_custom_rule_lines(std::string_view file_text);
// The trimmed lines of an allowlist file's text that are neither blank nor comments.
AllowList read_allowlist_lines(std::string_view file_text);

// The same, read from a file; a file that is missing, unreadable or not UTF-8 gives nothing.
std::vector<Regex> load_custom_rules(const std::filesystem::path& path);
AllowList load_allowlist(const std::filesystem::path& path);

// The rules of the two files in the current directory. Both files are looked at on every call
// (look_at_file); their patterns are compiled only when the files' bytes differ from the last
// call's.
std::shared_ptr<const UserRedactionRules> load_user_redaction_rules();

// The built-in rules followed by the user's. Immutable; shared by any number of threads.
class RedactionRules {
public:
    // The built-in rules alone. Each built-in pattern is compiled once per process, when a text
    // first needs it (a decompress, which never redacts, compiles none); one that does not
    // compile throws std::logic_error with its rule's message.
    RedactionRules();
    explicit RedactionRules(std::shared_ptr<const UserRedactionRules> user);

    // `text` with every built-in rule applied in order, then every custom rule; borrowed
    // when no rule matched. A built-in rule runs only when its fixed part occurs in the text,
    // the generic assignment rule only around the key words that an assignment follows. The rules
    // also read the text with one level of JSON string escapes decoded where such an escape
    // spells a fixed part of a rule or a backslash stands next to one: what they find there is
    // replaced in the text as well. Within a RedactionMemo::Scope, a text met again takes the
    // result of its first redaction.
    CowText redact(std::string_view text) const;
    // The rules applied to `text` as it stands, not to any other form of it; `trail`, when
    // given, learns what they replaced, and `escapes_near` whether the text decoded from its JSON
    // escapes may show more: an escape spells a fixed part of a rule, or a backslash stands next
    // to one (or to the name that holds it) with nothing but white space, quotes, ":", "=", ","
    // and brackets between them. `decoding`, when given, tells that `text` is decoded from JSON
    // escapes and how: there records are not paired and quoted values with blanks are left to the
    // text as written, since a quote may stand for an escaped one.
    CowText redact_as_written(std::string_view text, EditTrail* trail, bool& escapes_near,
                              const JsonDecoding* decoding = nullptr) const;
    // Whether redact(text) differs from `text`.
    bool changes(std::string_view text) const;
    // The literals without one of which redact changes nothing: the fixed parts of the built-in
    // rules in any ASCII case and the JSON escapes that may spell one ("\u", an escaped "://"),
    // or every text when there are custom rules.
    ClaimLiterals literals() const;
    // Whether redaction may change a text laid out anew from `text` (names and values quoted,
    // tagged, folded or joined another way, escapes decoded), while it does not change `text`
    // itself: false only when there are no custom rules and `text` holds no backslash, no "&#"
    // and no fixed part of a built-in rule ("://" only where a user name and ":" follow it), so
    // that the text written from it cannot hold one.
    bool may_change_relaid(std::string_view text) const;

    std::size_t user_rule_count() const noexcept { return user_->rules.size(); }

private:
    CowText redact_anew(std::string_view text) const;
    // The thread's memo entry for `text`, redacting it first unless the memo holds it; null
    // outside a memo's scope or for a text of a length the memo does not keep.
    const RedactionMemo::Entry* remembered(std::string_view text) const;

    std::shared_ptr<const UserRedactionRules> user_;
};

// `text` with every secret the rules find replaced by its marker, as a new text. The rules read
// the text as it stands, with its terminal escapes removed (strip_ansi) and with only the last
// letters of its cut-short escapes kept (escape_finals_form), each also through JSON escapes
// (RedactionRules::redact); a secret that any form shows is replaced, and the escapes stay
// elsewhere.
std::string redact_text(const RedactionRules& rules, std::string_view text);
// `raw` with its terminal escapes removed (strip_ansi, as the dispatcher gives slices to the
// plugins), and with every secret replaced that the rules find in it, in `raw` or in `raw` with
// only the last letters of its cut-short escapes kept, where an escape glued to a secret or to its
// name hides it from the stripped form.
std::string redact_stripped_text(const RedactionRules& rules, std::string_view raw);

// Whether a text that has not been through the dispatcher yet holds a secret: redaction
// changes it as it stands, with its terminal escapes removed (as plugins receive it), or with only
// the last letters of its cut-short escapes kept (escape_finals_form). False without rules.
bool holds_secret(const RedactionRules* rules, std::string_view raw_text);
// Whether a text with terminal escapes holds a secret that its escape-stripped form hides:
// holds_secret but for that form.
bool escapes_hide_secret(const RedactionRules& rules, std::string_view raw);

}  // namespace brevora
