#include "core/utils/literal_matcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/utils/unicode.hpp"

namespace brevora {
namespace {

using Found = std::tuple<size_t, size_t, size_t>;  // pattern, start, end

std::optional<Found> found(std::optional<LiteralMatch> m) {
  if (!m) return std::nullopt;
  return Found{m->pattern, m->start, m->end};
}

std::vector<Found> all_matches(const LiteralMatcher& matcher, std::string_view text) {
  std::vector<Found> out;
  for (const LiteralMatch& m : matcher.find_iter(text)) out.emplace_back(m.pattern, m.start, m.end);
  return out;
}

TEST(LiteralMatcherTest, KindsChooseDifferentMatches) {
  struct Case {
    std::vector<std::string_view> literals;
    LiteralMatchKind kind;
    const char* text;
    std::optional<Found> expected;
  };
  const Case cases[] = {
      {{"sam", "samwise"}, LiteralMatchKind::LeftmostFirst, "samwise", Found{0, 0, 3}},
      {{"samwise", "sam"}, LiteralMatchKind::LeftmostFirst, "samwise", Found{0, 0, 7}},
      {{"sam", "samwise"}, LiteralMatchKind::LeftmostLongest, "samwise", Found{1, 0, 7}},
      {{"sam", "samwise"}, LiteralMatchKind::Standard, "samwise", Found{0, 0, 3}},
      // Standard reports the match that ends first, even if another starts earlier.
      {{"abcd", "bc"}, LiteralMatchKind::Standard, "abcd", Found{1, 1, 3}},
      {{"abcd", "bc"}, LiteralMatchKind::LeftmostFirst, "abcd", Found{0, 0, 4}},
      {{"abcd", "bc"}, LiteralMatchKind::LeftmostLongest, "abcd", Found{0, 0, 4}},
      // Among matches ending at the same byte, Standard takes the longest.
      {{"bc", "abc"}, LiteralMatchKind::Standard, "xabc", Found{1, 1, 4}},
      // A longer literal that fails to complete does not hide a shorter one inside it.
      {{"abcd", "b"}, LiteralMatchKind::LeftmostFirst, "abcx", Found{1, 1, 2}},
      {{"abcd", "b"}, LiteralMatchKind::LeftmostLongest, "abcx", Found{1, 1, 2}},
      // Duplicate literals: the first listed wins.
      {{"ab", "ab"}, LiteralMatchKind::LeftmostLongest, "xab", Found{0, 1, 3}},
      {{"ab", "ab"}, LiteralMatchKind::Standard, "xab", Found{0, 1, 3}},
      {{"error:", "warning:"}, LiteralMatchKind::LeftmostFirst, "no problem", std::nullopt},
      {{"x"}, LiteralMatchKind::LeftmostFirst, "", std::nullopt},
  };
  for (const Case& c : cases) {
    LiteralMatcher matcher(c.literals, {c.kind, false});
    EXPECT_EQ(found(matcher.find(c.text)), c.expected) << c.text;
    EXPECT_EQ(matcher.is_match(c.text), c.expected.has_value()) << c.text;
  }
}

TEST(LiteralMatcherTest, AsciiCaseInsensitiveModeFoldsOnlyAsciiLetters) {
  LiteralMatcher matcher({"Error:", "\xc3\xa9t\xc3\xa9"}, {LiteralMatchKind::LeftmostFirst, true});
  EXPECT_EQ(found(matcher.find("an ERROR: here")), (Found{0, 3, 9}));
  EXPECT_EQ(found(matcher.find("error:")), (Found{0, 0, 6}));
  EXPECT_EQ(found(matcher.find("\xc3\xa9T\xc3\xa9")), (Found{1, 0, 5}));
  EXPECT_FALSE(matcher.is_match("\xc3\x89t\xc3\x89"));  // "ÉTÉ": not an ASCII fold
  EXPECT_FALSE(matcher.is_match("Error;"));

  LiteralMatcher exact({"Error:"});
  EXPECT_FALSE(exact.is_match("ERROR:"));
  EXPECT_TRUE(exact.is_match("Error:"));
}

TEST(LiteralMatcherTest, IterationIsNonOverlapping) {
  LiteralMatcher leftmost({"aa", "a"}, {LiteralMatchKind::LeftmostLongest, false});
  EXPECT_EQ(all_matches(leftmost, "aaa"), (std::vector<Found>{{0, 0, 2}, {1, 2, 3}}));
  LiteralMatcher standard({"ab", "bc"});
  EXPECT_EQ(all_matches(standard, "abcbc"), (std::vector<Found>{{0, 0, 2}, {1, 3, 5}}));
  EXPECT_TRUE(all_matches(standard, "").empty());
  EXPECT_EQ(found(standard.find_at("abab", 1)), (Found{0, 2, 4}));
  EXPECT_FALSE(standard.find_at("ab", 3).has_value());
}

TEST(LiteralMatcherTest, ArbitraryBytesAndEmptyLiterals) {
  LiteralMatcher matcher({std::string_view("\x00\xff", 2), "\x1b["});
  const std::string text("a\x00\xff\x1b[", 5);
  EXPECT_EQ(all_matches(matcher, text), (std::vector<Found>{{0, 1, 3}, {1, 3, 5}}));
  EXPECT_THROW(LiteralMatcher({"a", ""}), std::invalid_argument);
}

TEST(LiteralMatcherTest, DispatcherStyleKeywordList) {
  const std::vector<std::string> keywords = {"gcc", "g++", "make[", "error:", "warning:", "at ",
                                             "Traceback", "{", "diff --git", "--- ", "toml"};
  LiteralMatcher matcher(keywords);
  EXPECT_EQ(matcher.pattern_count(), keywords.size());
  EXPECT_TRUE(matcher.is_match("make[2]: leaving"));
  EXPECT_TRUE(matcher.is_match("x\nTraceback (most recent call last):"));
  EXPECT_FALSE(matcher.is_match("plain words only"));
  EXPECT_FALSE(matcher.is_match("make(2)"));
}

// A long literal that keeps almost matching must not make each search run to the end of the text.
TEST(LiteralMatcherTest, IterationOverRepetitiveTextStaysLinear) {
  const std::string text(200000, 'a');
  for (LiteralMatchKind kind : {LiteralMatchKind::LeftmostFirst, LiteralMatchKind::LeftmostLongest}) {
    LiteralMatcher matcher({"a", "aaaaaaaaab"}, {kind, false});
    size_t count = 0;
    for (const LiteralMatch& m : matcher.find_iter(text)) count += m.end - m.start;
    EXPECT_EQ(count, text.size());
  }
}

// Brute-force reference for the three kinds.
std::optional<Found> reference_find(const std::vector<std::string>& literals, LiteralMatchKind kind,
                                    bool fold, const std::string& text, size_t from) {
  auto lower = [fold](char c) { return fold && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::optional<Found> best;
  for (size_t start = from; start < text.size(); ++start) {
    for (size_t p = 0; p < literals.size(); ++p) {
      const std::string& lit = literals[p];
      if (start + lit.size() > text.size()) continue;
      bool equal = true;
      for (size_t k = 0; k < lit.size() && equal; ++k) equal = lower(text[start + k]) == lower(lit[k]);
      if (!equal) continue;
      Found cand{p, start, start + lit.size()};
      if (!best) {
        best = cand;
        continue;
      }
      auto [bp, bs, be] = *best;
      bool better = false;
      if (kind == LiteralMatchKind::Standard) {
        better = start + lit.size() < be ||
                 (start + lit.size() == be && (start < bs || (start == bs && p < bp)));
      } else if (start == bs) {
        better = kind == LiteralMatchKind::LeftmostFirst
                     ? p < bp
                     : lit.size() > be - bs || (lit.size() == be - bs && p < bp);
      }
      if (better) best = cand;
    }
  }
  return best;
}

// The non-overlapping matches, left to right, found by the brute-force reference.
std::vector<Found> reference_matches(const std::vector<std::string>& literals, LiteralMatchKind kind, bool fold,
                                     const std::string& text) {
  std::vector<Found> out;
  for (size_t pos = 0;;) {
    auto next = reference_find(literals, kind, fold, text, pos);
    if (!next) return out;
    out.push_back(*next);
    pos = std::get<2>(*next);
  }
}

TEST(LiteralMatcherTest, AgreesWithBruteForceOnRandomInputs) {
  std::mt19937 rng(12345);
  const std::string alphabet = "abAB";
  auto random_text = [&](size_t max_len) {
    std::string s(rng() % max_len + 1, 'a');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  const LiteralMatchKind kinds[] = {LiteralMatchKind::Standard, LiteralMatchKind::LeftmostFirst,
                                    LiteralMatchKind::LeftmostLongest};
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> literals;
    size_t count = rng() % 5 + 1;
    for (size_t i = 0; i < count; ++i) literals.push_back(random_text(4));
    std::string text = random_text(24);
    bool fold = round % 2 == 1;
    for (LiteralMatchKind kind : kinds) {
      LiteralMatcher matcher(literals, {kind, fold});
      const std::vector<Found> expected = reference_matches(literals, kind, fold, text);
      ASSERT_EQ(all_matches(matcher, text), expected)
          << "round " << round << " kind " << static_cast<int>(kind) << " text " << text;
      ASSERT_EQ(matcher.is_match(text), !expected.empty());
    }
  }
}

// Every occurrence of every literal, overlapping ones included, as (end, pattern), found naively.
std::vector<std::pair<size_t, size_t>> naive_occurrences(const std::vector<std::string>& literals, bool fold,
                                                         const std::string& text) {
  auto lower = [fold](char c) { return fold && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t end = 1; end <= text.size(); ++end) {
    for (size_t p = 0; p < literals.size(); ++p) {
      const std::string& lit = literals[p];
      if (lit.size() > end) continue;
      bool equal = true;
      for (size_t k = 0; k < lit.size() && equal; ++k) equal = lower(text[end - lit.size() + k]) == lower(lit[k]);
      if (equal) out.emplace_back(end, p);
    }
  }
  return out;
}

// Every occurrence the matcher visits, as (end, pattern), in the order of naive_occurrences:
// among occurrences ending at one byte, the visit order is longest first, not by index.
std::vector<std::pair<size_t, size_t>> sorted_occurrences(const LiteralMatcher& matcher, const std::string& text) {
  std::vector<std::pair<size_t, size_t>> seen;
  matcher.for_each_occurrence(text, [&](size_t pattern, size_t end) { seen.emplace_back(end, pattern); });
  std::stable_sort(seen.begin(), seen.end());
  return seen;
}

// The lowest literal index among the occurrences, if any.
std::optional<size_t> lowest_listed(const std::vector<std::pair<size_t, size_t>>& occurrences) {
  std::optional<size_t> lowest;
  for (const auto& [end, pattern] : occurrences) lowest = std::min(lowest.value_or(pattern), pattern);
  return lowest;
}

// Texts mostly of bytes that start no literal (skipped four or one at a time), of every length
// parity, with literals that end at the last byte, restart inside one another, or are one byte.
TEST(LiteralMatcherTest, EveryScanAgreesWithNaiveSearchWhereBytesStartNoLiteral) {
  std::mt19937 rng(2024);
  const std::string alphabet = "abAB xy.-\n\xc3";
  auto random_text = [&](size_t max_len, size_t min_len) {
    std::string s(rng() % (max_len - min_len + 1) + min_len, 'a');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 600; ++round) {
    const bool fold = round % 2 == 1;
    // A literal listed twice is reported under its first index only, so each is listed once.
    std::vector<std::string> literals;
    const size_t count = rng() % 4 + 1;
    for (size_t i = 0; i < count; ++i) {
      const std::string literal = random_text(4, 1);
      const auto same = [&](const std::string& listed) {
        return fold ? eq_ignore_ascii_case(listed, literal) : listed == literal;
      };
      if (std::none_of(literals.begin(), literals.end(), same)) literals.push_back(literal);
    }
    const std::string text = random_text(40, 0);
    const LiteralMatcher matcher(literals, {LiteralMatchKind::Standard, fold});
    const auto expected = naive_occurrences(literals, fold, text);
    ASSERT_EQ(sorted_occurrences(matcher, text), expected) << "round " << round << " text " << text;
    ASSERT_EQ(matcher.is_match(text), !expected.empty()) << "round " << round;
    ASSERT_EQ(matcher.lowest_pattern(text), lowest_listed(expected)) << "round " << round;
    // Any literal is enough: the lowest of those that end where the first occurrence ends.
    std::optional<size_t> first_lowest;
    for (const auto& [end, pattern] : expected) {
      if (end == expected.front().first) first_lowest = std::min(first_lowest.value_or(pattern), pattern);
    }
    ASSERT_EQ(matcher.lowest_pattern(text, literals.size()), first_lowest) << "round " << round;
  }
}

// Long texts built from the literals' own bytes, their other case, and bytes that differ from
// one of them only in the case bit without being letters ('@' and '`', '[' and '{'), so that the
// skip over thirty-two and sixteen positions at a time (as the processor allows) meets matches at
// every offset of its blocks, including the last bytes of a text.
TEST(LiteralMatcherTest, EveryKindAgreesWithNaiveSearchOnLongTextsOfTheLiteralsBytes) {
  std::mt19937 rng(77);
  const std::string pool = "abcxyzABCXYZ@`[{ -\n\xc3\xa9";
  std::string printable;
  for (char c = ' '; c < 127; ++c) printable += c;
  auto random_string = [&](const std::string& alphabet, size_t min_len, size_t max_len) {
    std::string s(rng() % (max_len - min_len + 1) + min_len, 'a');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  auto swap_case = [](char c) { return is_ascii_alpha(c) ? static_cast<char>(c ^ 0x20) : c; };
  const LiteralMatchKind kinds[] = {LiteralMatchKind::Standard, LiteralMatchKind::LeftmostFirst,
                                    LiteralMatchKind::LeftmostLongest};
  for (int round = 0; round < 300; ++round) {
    const bool fold = round % 2 == 1;
    std::vector<std::string> literals;
    // Every third round many literals over all printable bytes: too many pairs for the test of
    // sixteen positions at once, so the skip looks each pair up on its own.
    const bool wide = round % 3 == 2;
    const size_t count = wide ? rng() % 40 + 30 : rng() % 8 + 1;
    // Rarely a literal of one byte, which makes every byte after its byte a possible start.
    const size_t shortest = round % 5 == 0 ? 1 : 2;
    for (size_t i = 0; i < count; ++i) {
      const std::string literal = random_string(wide ? printable : pool, shortest, 5);
      const auto same = [&](const std::string& listed) {
        return fold ? eq_ignore_ascii_case(listed, literal) : listed == literal;
      };
      if (std::none_of(literals.begin(), literals.end(), same)) literals.push_back(literal);
    }
    std::string alphabet = "@`[{\x03";
    for (const std::string& literal : literals) {
      for (char c : literal) alphabet += {c, swap_case(c)};
    }
    // Runs of one byte that starts nothing between the literals' bytes, so whole blocks pass.
    std::string text;
    while (text.size() < 300) {
      text += rng() % 3 == 0 ? std::string(rng() % 40, '.') : random_string(alphabet, 1, 12);
      if (rng() % 4 == 0) text += literals[rng() % literals.size()];
    }
    const auto expected = naive_occurrences(literals, fold, text);
    const LiteralMatcher scanner(literals, {LiteralMatchKind::Standard, fold});
    ASSERT_EQ(sorted_occurrences(scanner, text), expected) << "round " << round << " text " << text;
    ASSERT_EQ(scanner.is_match(text), !expected.empty()) << "round " << round;
    ASSERT_EQ(scanner.lowest_pattern(text), lowest_listed(expected)) << "round " << round;
    for (LiteralMatchKind kind : kinds) {
      const LiteralMatcher matcher(literals, {kind, fold});
      ASSERT_EQ(all_matches(matcher, text), reference_matches(literals, kind, fold, text))
          << "round " << round << " kind " << static_cast<int>(kind) << " text " << text;
    }
  }
}

// Texts where every byte starts a literal but few pairs go on into one, so that the scan often
// stands one byte deep and skips from there as from the root: literals of one byte, literals met
// again right after such a stop, and stops at every offset of a text (its last bytes included).
TEST(LiteralMatcherTest, ScansThatStandOneByteDeepAgreeWithNaiveSearch) {
  std::mt19937 rng(5);
  const std::string letters = "abcdefgh";
  for (int round = 0; round < 400; ++round) {
    const bool fold = round % 2 == 1;
    std::vector<std::string> literals;
    for (char first : letters) {
      std::string literal(1, first);
      literal += "xyzXYZ"[rng() % 6];
      const size_t size = rng() % 4 + 2;
      while (literal.size() < size) literal += letters[rng() % letters.size()];
      literals.push_back(literal);
    }
    if (round % 4 == 0) literals.push_back(std::string(1, "xyz"[rng() % 3]));
    std::string text;
    const size_t length = rng() % 120;
    while (text.size() < length) {
      text += rng() % 6 == 0 ? literals[rng() % literals.size()] : std::string(1, letters[rng() % letters.size()]);
      if (fold && rng() % 3 == 0) text.back() = static_cast<char>(text.back() ^ 0x20);
    }
    const auto expected = naive_occurrences(literals, fold, text);
    const LiteralMatcher matcher(literals, {LiteralMatchKind::Standard, fold});
    ASSERT_EQ(sorted_occurrences(matcher, text), expected) << "round " << round << " text " << text;
    ASSERT_EQ(matcher.is_match(text), !expected.empty()) << "round " << round;
    ASSERT_EQ(matcher.lowest_pattern(text), lowest_listed(expected)) << "round " << round;
  }
}

// Texts where every byte starts a literal: each occurrence is reported once, in one pass.
TEST(LiteralMatcherTest, TextsWhereEveryByteStartsALiteralAreScannedInOnePass) {
  struct Case {
    std::vector<std::string_view> literals;
    std::string unit;
    size_t per_unit;  // occurrences ending in each repetition of the unit
  };
  const Case cases[] = {
      {{"error", "err", "rr"}, "error", 3},
      {{"aa", "ab", "ba"}, "ab", 2},
      {{"ab", "b"}, "ab", 2},
      {{"xyzxyzxyzq"}, "xyz", 0},
  };
  for (const Case& c : cases) {
    std::string text;
    while (text.size() < (1u << 20)) text += c.unit;
    const LiteralMatcher matcher(c.literals, {LiteralMatchKind::Standard, true});
    size_t occurrences = 0;
    size_t last_end = 0;
    matcher.for_each_occurrence(text, [&](size_t, size_t end) {
      ++occurrences;
      EXPECT_GE(end, last_end);
      last_end = end;
    });
    // The first repetition may hold fewer (a literal may start in the previous one).
    EXPECT_GE(occurrences + c.per_unit, text.size() / c.unit.size() * c.per_unit) << c.unit;
    EXPECT_LE(occurrences, text.size() / c.unit.size() * c.per_unit) << c.unit;
  }
}

}  // namespace
}  // namespace brevora
