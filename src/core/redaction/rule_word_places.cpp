#include "core/redaction/rule_word_places.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"

namespace brevora {

namespace {

// Pieces of those words, of which each word holds one (a word that holds one of them holds it in
// any ASCII case as well): pieces that seldom stand in logs and tool output and begin with a pair
// of letters that seldom does, so that the scan, which stops only where such a pair stands, passes
// over most text sixteen bytes at a time, and most lines hold none. "ey" stands for every key
// ("private key", "secret_key", "key", "eyJ") and "://" for every scheme of a connection URI.
constexpr std::array<std::string_view, 33> kWordPieces{
    "ey",    "cret", "kia",  "sia",  "ghp_",    "gho_",  "ghu_",  "ghs_",  "ghr_", "beare", "://",
    "penai", "nrou", "ek",   "hrop", "mini",    "goog",  "oq",    "mist",  "oher", "gfac",  "xai",
    "plicate", "oken", "sword", "-api", "-clie", "-priv", "\\u", "\\/\\", "zat", "\u017F", "\u212A",
};
// The piece of "private key".
constexpr std::size_t kKeyPiece = 0;

LiteralMatcher build_piece_scanner() {
    return LiteralMatcher(std::span<const std::string_view>(kWordPieces),
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}

constinit const Lazy<const LiteralMatcher> kPieceScanner{&build_piece_scanner};

thread_local const KnownRuleWords* t_innermost = nullptr;

bool is_line_break(char c) noexcept { return c == '\n' || c == '\r'; }

}  // namespace

RuleWordPlaces::RuleWordPlaces(std::string_view text) : text_(text) {
    kPieceScanner->for_each_occurrence(text, [&](std::size_t pattern, std::size_t end) {
        if (pattern == kKeyPiece) key_piece_ = true;
        if (found_.size() == kMaxRecorded) {
            complete_ = false;
            return;
        }
        found_.push_back({end - kWordPieces[pattern].size(), end});
    });
    if (!complete_) found_ = {};
}

bool RuleWordPlaces::clears(std::string_view part) const noexcept {
    if (!complete_) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(text_.data());
    const auto at = reinterpret_cast<std::uintptr_t>(part.data());
    if (at < begin || at - begin > text_.size() || part.size() > text_.size() - (at - begin)) return false;
    const std::size_t from = at - begin;
    const std::size_t to = from + part.size();
    const bool whole_lines = (from == 0 || is_line_break(text_[from - 1])) &&
                             (to == text_.size() || is_line_break(text_[to]) || (to > from && text_[to - 1] == '\n'));
    if (!whole_lines) return false;
    // The occurrences that end within the part; one that begins before it is not in it.
    auto it = std::upper_bound(found_.begin(), found_.end(), from,
                               [](std::size_t offset, const ByteRange& word) { return offset < word.to; });
    for (; it != found_.end() && it->to <= to; ++it) {
        if (it->from >= from) return false;
    }
    return true;
}

KnownRuleWords::KnownRuleWords(const RuleWordPlaces& places) noexcept : places_(places), outer_(t_innermost) {
    t_innermost = this;
}

KnownRuleWords::~KnownRuleWords() { t_innermost = outer_; }

bool KnownRuleWords::clear(std::string_view part) noexcept {
    return t_innermost != nullptr && t_innermost->places_.clears(part);
}

}  // namespace brevora
