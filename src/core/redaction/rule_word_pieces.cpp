#include "core/redaction/rule_word_pieces.hpp"

#include <algorithm>
#include <array>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

namespace {

// Pieces of the words that the rules need, of which each word holds one (a word that holds one of them holds it in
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
    if (part.ends_with('\n')) part.remove_suffix(1);
    return none() && is_run_of_lines(text_, part);
}

KnownRuleWords::KnownRuleWords(const RuleWordPieces& pieces) noexcept : pieces_(pieces), outer_(t_innermost) {
    t_innermost = this;
}

KnownRuleWords::~KnownRuleWords() { t_innermost = outer_; }

bool KnownRuleWords::clear(std::string_view part) noexcept {
    return t_innermost != nullptr && t_innermost->pieces_.clears(part);
}

}  // namespace brevora
