#include "core/redaction/rule_word_pieces.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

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
constexpr std::size_t kEscapePiece = 6;
static_assert(kWordPieces[kEscapePiece] == "\\u");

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

// A colour code spelt in a JSON escape ("\u001b[", digits and ";", "m", the hexadecimal digits
// in either case).
constexpr std::string_view kEscapedColour = "\\u001b[";

// Where the colour code spelt in a JSON escape that begins at `at` of `text` ends, or `at` when
// none begins there. Such an escape spells no letter, so the rules do not read it as one; only
// the readings that leave it out join what stands around it.
std::size_t escaped_colour_end(std::string_view text, std::size_t at) noexcept {
    // Compared in place, in any ASCII case: a coloured log holds one at almost every "\u".
    static_assert(kEscapedColour == "\\u001b[");
    if (text.size() - at < kEscapedColour.size()) return at;
    const char* opening = text.data() + at;
    if (opening[0] != '\\' || to_ascii_lower(opening[1]) != 'u' || opening[2] != '0' || opening[3] != '0' ||
        opening[4] != '1' || to_ascii_lower(opening[5]) != 'b' || opening[6] != '[') {
        return at;
    }
    std::size_t end = at + kEscapedColour.size();
    while (end < text.size() && (is_ascii_digit(text[end]) || text[end] == ';')) ++end;
    return end < text.size() && text[end] == 'm' ? end + 1 : at;
}

// `text` without its colour codes spelt in JSON escapes.
std::string without_escaped_colours(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t kept = 0;
    for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
        const std::size_t end = escaped_colour_end(text, at);
        if (end == at) continue;
        out.append(text.substr(kept, at - kept));
        kept = end;
        at = end - 1;
    }
    out.append(text.substr(kept));
    return out;
}

thread_local const KnownRuleWords* t_innermost = nullptr;

}  // namespace

RuleWordPieces::RuleWordPieces(std::string_view text) : text_(text) {
    // The text is read in windows that overlap by a piece's length, so that each piece lies whole
    // in one of them, up to the first window that finds a piece of lines holding a secret
    // together: both questions are answered then. A "\u" that begins a colour code spelt in a
    // JSON escape is not taken: the text without those codes is read as well then, for the
    // pieces that stand only across one ("pass\u001b[0mword").
    bool colours = false;
    for (std::size_t from = 0; from < text.size() && !may_hold_secret_lines(); from += kWindow) {
        const std::string_view window = text.substr(from, kWindow + kLongestPiece - 1);
        kPieceScanner->for_each_occurrence(window, [&](std::size_t piece, std::size_t end) {
            if (piece == kEscapePiece && escaped_colour_end(text, from + end - 2) != from + end - 2) {
                colours = true;
                return;
            }
            found_ |= std::uint64_t{1} << piece;
        });
    }
    if (colours && !may_hold_secret_lines()) {
        kPieceScanner->for_each_occurrence(without_escaped_colours(text), [&](std::size_t piece, std::size_t) {
            found_ |= std::uint64_t{1} << piece;
        });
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
