#include "core/redaction/rule_word_pieces.hpp"

#include <algorithm>
#include <array>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"

namespace brevora {

namespace {

// Pieces of those words, of which each word holds one (a word that holds one of them holds it in
// any ASCII case as well): pieces that seldom stand in logs and tool output and begin with a pair
// of letters that seldom does, so that the scan, which stops only where such a pair stands, passes
// over most text sixteen bytes at a time. "ey" stands for every key ("private key", "secret_key",
// "key", "eyJ") and "://" for every scheme of a connection URI. The pieces of the words that
// lines holding a secret only together need come first.
constexpr std::array<std::string_view, 33> kWordPieces{
    "ey",   "oken", "cret",  "sword", "zat",     "beare",   "\\u",   "\\/\\", "\u017F", "\u212A", "kia",
    "sia",  "ghp_", "gho_",  "ghu_",  "ghs_",    "ghr_",    "://",   "penai", "nrou",   "ek",     "hrop",
    "mini", "goog", "oq",    "mist",  "oher",    "gfac",    "xai",   "plicate", "-api", "-clie",  "-priv",
};
static_assert(kWordPieces.size() <= 64);

// The pieces of the words that lines holding a secret only together need: "ey" (a key's name and
// the "PRIVATE KEY" of a key block), "oken", "cret", "sword", "zat" (authorization), "beare", the
// escapes that may spell any of them and the letters that fold to "s" and "k".
constexpr std::uint64_t kSecretLinePieces = (std::uint64_t{1} << 10) - 1;

constexpr std::size_t kLongestPiece =
    std::max_element(kWordPieces.begin(), kWordPieces.end(), [](std::string_view a, std::string_view b) {
        return a.size() < b.size();
    })->size();
// The length of text read before the scan looks whether it may stop.
constexpr std::size_t kWindow = 16 * 1024;

LiteralMatcher build_piece_scanner() {
    return LiteralMatcher(std::span<const std::string_view>(kWordPieces),
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}

constinit const Lazy<const LiteralMatcher> kPieceScanner{&build_piece_scanner};

thread_local const KnownRuleWords* t_innermost = nullptr;

bool is_line_break(char c) noexcept { return c == '\n' || c == '\r'; }

}  // namespace

RuleWordPieces::RuleWordPieces(std::string_view text) : text_(text) {
    // The text is read in windows that overlap by a piece's length, so that each piece lies whole
    // in one of them, up to the first window that finds a piece of lines holding a secret
    // together: both questions are answered then.
    const auto take = [&](std::size_t piece, std::size_t) { found_ |= std::uint64_t{1} << piece; };
    for (std::size_t from = 0; from < text.size() && !may_hold_secret_lines(); from += kWindow) {
        kPieceScanner->for_each_occurrence(text.substr(from, kWindow + kLongestPiece - 1), take);
    }
}

bool RuleWordPieces::may_hold_secret_lines() const noexcept { return (found_ & kSecretLinePieces) != 0; }

bool RuleWordPieces::clears(std::string_view part) const noexcept {
    if (!none()) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(text_.data());
    const auto at = reinterpret_cast<std::uintptr_t>(part.data());
    if (at < begin || at - begin > text_.size() || part.size() > text_.size() - (at - begin)) return false;
    const std::size_t from = at - begin;
    const std::size_t to = from + part.size();
    return (from == 0 || is_line_break(text_[from - 1])) &&
           (to == text_.size() || is_line_break(text_[to]) || (to > from && text_[to - 1] == '\n'));
}

KnownRuleWords::KnownRuleWords(const RuleWordPieces& pieces) noexcept : pieces_(pieces), outer_(t_innermost) {
    t_innermost = this;
}

KnownRuleWords::~KnownRuleWords() { t_innermost = outer_; }

bool KnownRuleWords::clear(std::string_view part) noexcept {
    return t_innermost != nullptr && t_innermost->pieces_.clears(part);
}

}  // namespace brevora
