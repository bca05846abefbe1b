#include "core/utils/regex.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevora {
namespace {

struct ClassCase {
  const char* pattern;
  const char* input;
  bool matches;
};

// Each shorthand class, alone and inside brackets (plain and negated), on ASCII and on
// non-ASCII characters. Every pattern is anchored, so the whole input must be accepted.
TEST(RegexTest, ShorthandClassesHaveUnicodeMeaning) {
  const ClassCase cases[] = {
      {R"(^\d$)", "7", true},
      {R"(^\d$)", "\u0663", true},  // ARABIC-INDIC DIGIT THREE
      {R"(^\d$)", "\u00e9", false},
      {R"(^\d$)", "\u2167", false},  // ROMAN NUMERAL EIGHT is Nl, not Nd
      {R"(^\D$)", "\u0663", false},
      {R"(^\D$)", "\u00e9", true},
      {R"(^\D$)", "\n", true},
      {R"(^\s$)", " ", true},
      {R"(^\s$)", "\t", true},
      {R"(^\s$)", "\r", true},
      {R"(^\s$)", "\u00a0", true},
      {R"(^\s$)", "\u3000", true},
      {R"(^\s$)", "\u0085", true},
      {R"(^\s$)", "\u2028", true},
      {R"(^\s$)", "\u200b", false},  // ZERO WIDTH SPACE is no white space
      {R"(^\s$)", "\u180e", false},
      {R"(^\s$)", "x", false},
      {R"(^\S$)", "\u00a0", false},
      {R"(^\S$)", "\u3000", false},
      {R"(^\S$)", "\u0085", false},
      {R"(^\S$)", "\n", false},
      {R"(^\S$)", "\u00e9", true},
      {R"(^\S$)", "\u200b", true},
      {R"(^\w+$)", "caf\u00e9", true},
      {R"(^\w+$)", "e\u0301", true},  // combining acute accent
      {R"(^\w+$)", "\u0663", true},
      {R"(^\w+$)", "\u216b", true},  // ROMAN NUMERAL TWELVE (Nl)
      {R"(^\w+$)", "a_\u203fb", true},  // connector punctuation
      {R"(^\w+$)", "a\u200db", true},
      {R"(^\w+$)", "a-b", false},
      {R"(^\w+$)", "a\u00a0b", false},
      {R"(^\W$)", "-", true},
      {R"(^\W$)", "\u00a0", true},
      {R"(^\W$)", "\u00e9", false},
      {R"(^\W$)", "\u0301", false},
      // Inside brackets.
      {R"(^[\d]+$)", "1\u0663", true},
      {R"(^[^\d]+$)", "a\u00e9", true},
      {R"(^[^\d]+$)", "a\u0663", false},
      {R"(^[\D]+$)", "a\u00e9", true},
      {R"(^[^\D]+$)", "9\u0663", true},
      {R"(^[^\D]+$)", "9a", false},
      {R"(^[\s]+$)", " \u00a0\u3000\u0085", true},
      {R"(^[^\s]+$)", "a\u00e9", true},
      {R"(^[^\s]+$)", "a\u00a0", false},
      {R"(^[^\s]+$)", "a\u0085", false},
      {R"(^[\S\d]+$)", "a\u00e9\u0663", true},
      {R"(^[\S\d]+$)", "a b", false},
      {R"(^[^\S]+$)", " \u3000", true},
      {R"(^[^\S]+$)", " x", false},
      {R"(^[\w]+$)", "e\u0301\u0663", true},
      {R"(^[^\w]+$)", "-\u00a0", true},
      {R"(^[^\w]+$)", "-\u00e9", false},
      {R"(^[\W]+$)", "-\u00a0!", true},
      {R"(^[\W]+$)", "-\u0301", false},
      {R"(^[^\W]+$)", "e\u0301_", true},
      {R"(^[^\W]+$)", "e-", false},
      {R"(^[\W\d]+$)", "-7\u0663", true},
      {R"(^[\W\d]+$)", "-x", false},
      {R"(^[^\W\d]+$)", "ab\u00e9", true},  // letters only
      {R"(^[^\W\d]+$)", "a1", false},
      // A dash after a class shorthand is a literal, not a range.
      {R"(^[\w-]+$)", "a-b", true},
      {R"(^[\w-.]+$)", "a-b.c", true},
      {R"(^[\s-x]+$)", " -x", true},
      {R"(^[\s-x]+$)", "y", false},
  };
  for (const ClassCase& c : cases) {
    Regex re(c.pattern);
    EXPECT_EQ(re.is_match(c.input), c.matches) << c.pattern << " on '" << c.input << "'";
  }
}

TEST(RegexTest, AsciiWordBoundaryAndAnchors) {
  const ClassCase cases[] = {
      {R"(\bfoo\b)", "a foo.", true},
      {R"(\bfoo\b)", "afoo", false},
      {R"(\bfoo\b)", "foo_", false},
      {R"(a$)", "a\n", false},  // "$" is the very end of the text
      {R"(a$)", "ba", true},
      {R"(^b)", "a\nb", false},
      {R"((?m)^b$)", "a\nb\nc", true},
      {R"((?m)a$)", "a\nb", true},
      {R"(a.b)", "a\nb", false},
      {R"((?s)a.b)", "a\nb", true},
      {R"((?i)hello)", "HeLLo", true},
      {"(?i)caf\u00e9", "CAF\u00c9", true},
      {"CAF\u00c9", "caf\u00e9", false},
      {R"((?im)^x$)", "a\nX\nb", true},
      {R"(\x1B\[31m)", "\x1b[31m", true},
      {R"(\x{e9})", "\u00e9", true},
      {R"(\p{Greek}+)", "\u03b1\u03b2", true},
      {R"(\Q\d+\E)", "\\d+", true},
      {R"(\Q\d+\E)", "12", false},
      {R"([]x]+)", "]x", true},
      {R"(^[[:alpha:]\d]+$)", "ab12", true},
      {R"(^[[:alpha:]\d]+$)", "ab-12", false},
      {R"(^[[:^digit:]\s]+$)", "a b", true},
      {R"(^[[:]+$)", "[:", true},  // no POSIX class name: "[" and ":"
      {R"(\\d)", "\\d", true},
      {R"(\\d)", "5", false},
  };
  for (const ClassCase& c : cases) {
    Regex re(c.pattern);
    EXPECT_EQ(re.is_match(c.input), c.matches) << c.pattern << " on '" << c.input << "'";
  }
}

TEST(RegexTest, FindIsLeftmostFirstAndLazyQuantifiersStopEarly) {
  struct Case {
    const char* pattern;
    const char* input;
    const char* found;
  };
  const Case cases[] = {
      {"a|ab", "xab", "a"},
      {"ab|a", "xab", "ab"},
      {"foo|foobar", "foobar", "foo"},
      {"a+?", "aaa", "a"},
      {"<.+?>", "<a><b>", "<a>"},
      {"<.+>", "<a><b>", "<a><b>"},
      {"(?s)a.*?b", "a\nxb b", "a\nxb"},
      {"x*", "abc", ""},
  };
  for (const Case& c : cases) {
    auto m = Regex(c.pattern).find(c.input);
    ASSERT_TRUE(m.has_value()) << c.pattern;
    EXPECT_EQ(m->text, c.found) << c.pattern;
  }
  auto m = Regex("b+").find("aabbbc");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 2u);
  EXPECT_EQ(m->end, 5u);
  EXPECT_FALSE(Regex("z").find("abc"));
}

TEST(RegexTest, FindAtKeepsTheTextBeforeTheStartAsContext) {
  Regex word(R"(\bfoo)");
  auto m = word.find_at("xfoo foo", 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 5u);
  EXPECT_FALSE(Regex("^a").find_at("aa", 1));
  EXPECT_FALSE(Regex("a*").find_at("aa", 3));
  auto end = Regex("a*").find_at("aa", 2);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->start, 2u);
}

TEST(RegexTest, MatchAtIsAnchoredAtThePosition) {
  Regex re("b+|a");
  auto m = re.match_at("abbc", 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 1u);
  EXPECT_EQ(m->end, 3u);
  EXPECT_FALSE(re.match_at("abbc", 3).has_value());  // "c" starts no match; no search ahead
  EXPECT_FALSE(re.match_at("xab", 0).has_value());
  EXPECT_FALSE(Regex(R"(\bb)").match_at("ab", 1).has_value());  // context before the position
  EXPECT_FALSE(re.match_at("ab", 5).has_value());
}

TEST(RegexTest, CapturesByIndexAndNameTellWhetherAGroupTookPart) {
  Regex re(R"((?P<y>\d{4})-(?<m>\d{2})(?:-(?P<d>\d{2}))?)");
  auto caps = re.captures("on 2024-05 and");
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->size(), 4u);
  EXPECT_EQ(caps->get(0), "2024-05");
  EXPECT_EQ(caps->name("y"), "2024");
  EXPECT_EQ(caps->name("m"), "05");
  EXPECT_FALSE(caps->name("d").has_value());
  EXPECT_FALSE(caps->name("nope").has_value());
  EXPECT_FALSE(caps->get(9).has_value());
  EXPECT_EQ(caps->start(), 3u);
  EXPECT_EQ(caps->end(), 10u);
  auto month = caps->named_group("m");
  ASSERT_TRUE(month);
  EXPECT_EQ(month->start, 8u);
  EXPECT_EQ(month->end, 10u);
  EXPECT_EQ(re.group_index("m"), 2u);
  EXPECT_EQ(re.captures_len(), 4u);

  // A group that took part with an empty match is present and empty.
  const Regex optional_run("(a*)b");
  auto empty = optional_run.captures("b");
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->get(1).has_value());
  EXPECT_EQ(*empty->get(1), "");
  const Regex either("(a)|(b)");
  auto alt = either.captures("b");
  ASSERT_TRUE(alt);
  EXPECT_FALSE(alt->get(1).has_value());
  EXPECT_EQ(alt->get(2), "b");
  // Empty text held by a view without storage.
  const Regex empty_group("()");
  auto none = empty_group.captures(std::string_view());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->get(1), "");
  EXPECT_FALSE(re.captures("no date").has_value());
}

// Groups of a match made only of ASCII are read by an engine whose shorthand classes are
// spelled for ASCII: on every ASCII character each class, alone or in brackets, plain or
// negated, must accept exactly what the Unicode class accepts.
TEST(RegexTest, GroupsOfAsciiMatchesFollowTheUnicodeClasses) {
  const char* const classes[] = {R"(\d)", R"(\D)", R"(\s)", R"(\S)", R"(\w)", R"(\W)", R"([\d])", R"([\D])",
                                 R"([\s])", R"([\S])", R"([\w])", R"([\W])", R"([^\d])", R"([^\D])", R"([^\s])",
                                 R"([^\S])", R"([^\w])", R"([^\W])", R"([\W_])", R"([\d\s])", R"([^\w\s])"};
  for (const char* cls : classes) {
    const Regex whole(std::string("^") + cls + "$");
    const Regex grouped(std::string("^(") + cls + ")$");
    for (int c = 0; c < 128; ++c) {
      const std::string text(1, static_cast<char>(c));
      Captures caps;
      EXPECT_EQ(grouped.captures_at(text, 0, caps), whole.is_match(text)) << cls << " on " << c;
    }
  }
  // Any non-ASCII byte in the match sends it to the Unicode engine; context outside does not.
  const Regex pair(R"((?P<word>\w+)\s+(?P<number>\d+))");
  const struct {
    std::string text;
    const char* word;
    const char* number;
  } cases[] = {
      {"ab 12", "ab", "12"},
      {"\u00e9t\u00e9\u00a0\u0663\u0664", "\u00e9t\u00e9", "\u0663\u0664"},
      {"\u00a0 x 7 \u00a0", "x", "7"},
      {"x\u3000 7", "x", "7"},
  };
  for (const auto& c : cases) {
    auto caps = pair.captures(c.text);
    ASSERT_TRUE(caps) << c.text;
    EXPECT_EQ(caps->name("word"), c.word) << c.text;
    EXPECT_EQ(caps->name("number"), c.number) << c.text;
  }
}

TEST(RegexTest, CapturesBeyondTheInlineGroupCount) {
  std::string pattern;
  std::string text;
  for (char c = 'a'; c <= 't'; ++c) {
    pattern += std::string("(") + c + ")";
    text += c;
  }
  Regex re(pattern);
  ASSERT_EQ(re.captures_len(), 21u);
  Captures caps;
  ASSERT_TRUE(re.captures_at(text, 0, caps));
  EXPECT_EQ(caps.get(20), "t");
  EXPECT_EQ(caps.get(17), "q");
  ASSERT_TRUE(re.captures_at("xx" + text, 0, caps));
  EXPECT_EQ(caps.group(20)->start, 21u);
}

TEST(RegexTest, ReplacementTemplatesExpandGroupReferences) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {R"((?P<k>\w+)=(?P<v>\w+))", "a=1 b=2", "$v=$k", "1=a 2=b"},
      {R"((?P<k>\w+)=(?P<v>\w+))", "a=1", "${k}_x", "a_x"},
      {R"((?P<k>\w+)=(?P<v>\w+))", "a=1", "$k_x", ""},  // the name is "k_x", which is missing
      {R"((\w+)@(\w+))", "me@host", "$2 at $1", "host at me"},
      {R"((\w+)@(\w+))", "me@host", "${1}0", "me0"},
      {R"((\w+)@(\w+))", "me@host", "$10", ""},  // group 10 does not exist
      {R"((\w+)@(\w+))", "me@host", "$9|$0", "|me@host"},
      {R"(x)", "axb", "$$", "a$b"},
      {R"(x)", "axb", "$", "a$b"},
      {R"(x)", "axb", "$-", "a$-b"},
      {R"(x)", "axb", "${", "a${b"},
      {R"(x)", "axb", "${}", "a${}b"},
      {R"(x)", "axb", "${1", "a${1b"},
      {R"((a)|(b))", "b", "[$1][$2]", "[][b]"},
      {R"((?i)\b(secret_key\s*=\s*)([A-Za-z0-9/+=]{8,}))", "SECRET_KEY = abcdefgh12",
       "${1}[KEY]", "SECRET_KEY = [KEY]"},
  };
  for (const Case& c : cases) {
    Regex re(c.pattern);
    EXPECT_EQ(re.replace_all(c.text, c.replacement).view(), c.expected)
        << c.pattern << " / " << c.replacement;
  }
}

TEST(RegexTest, ReplaceFirstAllAndLiteral) {
  Regex digits(R"(\d+)");
  EXPECT_EQ(digits.replace("a1b22c333", "<$0>").view(), "a<1>b22c333");
  EXPECT_EQ(digits.replace_all("a1b22c333", "<$0>").view(), "a<1>b<22>c<333>");
  EXPECT_EQ(digits.replace_literal("a1b22", "$0").view(), "a$0b22");
  EXPECT_EQ(digits.replace_all_literal("a1b22", "$0").view(), "a$0b$0");
  EXPECT_EQ(digits.replace_all("1", "").view(), "");

  auto upper = [](const Captures& caps, std::string& out) {
    std::string_view word = caps.get(1).value();
    for (char c : word) out += static_cast<char>(c - 'a' + 'A');
  };
  Regex word("([a-z]+)");
  EXPECT_EQ(word.replace_all_with("ab-cd", upper).view(), "AB-CD");
  EXPECT_EQ(word.replace_with("ab-cd", upper).view(), "AB-cd");
}

TEST(RegexTest, ReplaceWithoutMatchBorrowsTheInput) {
  const std::string text = "nothing to see here";
  Regex re(R"(\d+)");
  auto append = [](const Captures&, std::string& out) { out += "#"; };
  for (const CowText& result : {re.replace(text, "x"), re.replace_all(text, "$0"),
                                re.replace_literal(text, "x"), re.replace_all_literal(text, "x"),
                                re.replace_all_with(text, append)}) {
    EXPECT_FALSE(result.is_owned());
    EXPECT_EQ(result.view().data(), text.data());
    EXPECT_EQ(result.view(), text);
  }
  auto changed = re.replace_all("a1", "b");
  EXPECT_TRUE(changed.is_owned());
  EXPECT_EQ(std::move(changed).into_string(), "ab");
}

std::vector<std::pair<size_t, size_t>> spans_of(const Regex& re, std::string_view text) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (const RegexMatch& m : re.find_iter(text)) spans.emplace_back(m.start, m.end);
  return spans;
}

TEST(RegexTest, IterationSkipsEmptyMatchesRightAfterAMatchAndNeverSplitsCharacters) {
  using Spans = std::vector<std::pair<size_t, size_t>>;
  struct Case {
    const char* pattern;
    std::string text;
    Spans expected;
  };
  const Case cases[] = {
      {"a*", "aaa", {{0, 3}}},
      {"a*?", "aaa", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"a*", "baaa", {{0, 0}, {1, 4}}},
      {"a*", "baaac", {{0, 0}, {1, 4}, {5, 5}}},
      {"", "", {{0, 0}}},
      {"", "\u00e9\u0663", {{0, 0}, {2, 2}, {4, 4}}},
      {"x*", "a\u00e9\u4e2d", {{0, 0}, {1, 1}, {3, 3}, {6, 6}}},
      {R"(\b)", "ab cd", {{0, 0}, {2, 2}, {3, 3}, {5, 5}}},
      {R"(\d+)", "a1b22c", {{1, 2}, {3, 5}}},
      // Invalid UTF-8: the scan still moves on and ends.
      {"x*", "\xff\xc3", {{0, 0}, {1, 1}, {2, 2}}},
      {"x*", "\xe4\xb8", {{0, 0}, {2, 2}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spans_of(Regex(c.pattern), c.text), c.expected) << c.pattern;
  }
  EXPECT_EQ(Regex("a*").replace_all("baaac", "-").view(), "-b-c-");
  EXPECT_EQ(Regex("").replace_all("\u00e9\u0663", "|").view(), "|\u00e9|\u0663|");
}

TEST(RegexTest, CapturesIterYieldsEveryMatchWithItsGroups) {
  Regex re(R"((?P<k>\w+)=(?P<v>\w*))");
  std::vector<std::string> seen;
  for (const Captures& caps : re.captures_iter("a=1, b=, c=33")) {
    seen.push_back(std::string(*caps.name("k")) + ":" + std::string(*caps.name("v")) + "@" +
                   std::to_string(caps.start()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a:1@0", "b:@5", "c:33@9"}));
  EXPECT_EQ(re.captures_iter("none").begin(), std::default_sentinel);
}

TEST(RegexTest, SplitKeepsEmptyPieces) {
  using Pieces = std::vector<std::string_view>;
  Regex comma(R"(,\s*)");
  EXPECT_EQ(comma.split("a, b,,c"), (Pieces{"a", "b", "", "c"}));
  EXPECT_EQ(comma.split("a,"), (Pieces{"a", ""}));
  EXPECT_EQ(comma.split(""), (Pieces{""}));
  EXPECT_EQ(comma.split("abc"), (Pieces{"abc"}));
}

TEST(RegexTest, InvalidUtf8TextIsSearchedSafely) {
  Regex word(R"(\w+)");
  auto m = word.find("ab\xff\xfe" "cd");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "ab");
  EXPECT_EQ(spans_of(word, "ab\xff" "cd\xc3"), (std::vector<std::pair<size_t, size_t>>{{0, 2}, {3, 5}}));
  EXPECT_EQ(Regex(R"(\s)").replace_all("a\xff b", "_").view(), "a\xff_b");
}

TEST(RegexTest, NestedQuantifiersRunInLinearTime) {
  const std::string line(1 << 20, 'a');
  EXPECT_FALSE(Regex("(a+)+b").is_match(line));
  const Regex alternation("(a|aa)*c");
  EXPECT_FALSE(alternation.captures(line).has_value());
  EXPECT_FALSE(Regex("^(a*)*$x").find(line).has_value());
  EXPECT_EQ(Regex("(a+)+$").find(line)->end, line.size());
}

TEST(RegexTest, TryCompileReportsBadPatterns) {
  const char* bad[] = {
      "(",
      "a{2,1}",
      "(?<=a)b",  // look-behind
      "(?!a)",    // look-ahead
      R"((a)\1)",  // back-reference
      "(?P<n>a)(?P<n>b)",
      "[z-a]",
      "\xff",
      "a\\",
  };
  for (const char* pattern : bad) {
    std::string error;
    EXPECT_FALSE(Regex::try_compile(pattern, &error).has_value()) << pattern;
    EXPECT_FALSE(error.empty()) << pattern;
  }
  auto good = Regex::try_compile(R"((?<word>\w+))");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->pattern(), R"((?<word>\w+))");
  EXPECT_EQ(good->captures("hi")->name("word"), "hi");
}

TEST(RegexTest, BuiltInPatternFailureIsALogicError) {
  try {
    Regex bad("a(b");
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("invalid built-in regular expression: a(b: ", 0), 0u)
        << e.what();
  }
  try {
    Regex bad("a(b", "E_FIXED_MESSAGE");
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "E_FIXED_MESSAGE");
  }
}

constinit const LazyRegex kLazyNumber{R"(\d+)"};
// Never destroyed: threads still running at exit may keep using a compiled pattern.
static_assert(std::is_trivially_destructible_v<LazyRegex>);

TEST(RegexTest, LazyRegexCompilesOnceForAllThreads) {
  std::vector<const Regex*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &kLazyNumber.get(); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<const Regex*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_TRUE(kLazyNumber->is_match("a1"));

  static const LazyRegex broken{"(", "E_BROKEN_PATTERN"};
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      broken.get();
      FAIL() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "E_BROKEN_PATTERN");
    }
  }
}

// Cheap to compile, so each busy thread soon searches with an engine of its own.
constinit const LazyRegex kLazyPathLine{R"((?P<file>[A-Za-z0-9_/.\x{E9}-]+):(?P<line>[0-9]+):)"};

// Runs `work(thread_index)` on more threads than the regex keeps engines for, each thread
// searching often enough to get an engine of its own; returns how many runs disagreed.
template <typename Work>
int mismatches_across_threads(Work work) {
  constexpr int kThreads = 24;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures, &work, t] {
      for (int round = 0; round < 600; ++round) failures[t] += work(t, round) ? 0 : 1;
    });
  }
  for (auto& thread : threads) thread.join();
  int total = 0;
  for (int f : failures) total += f;
  return total;
}

TEST(RegexTest, ConcurrentSearchesOnOnePatternAgree) {
  const Regex& re = kLazyPathLine.get();
  auto work = [&re](int t, int round) {
    const std::string file = "src/dir" + std::to_string(t) + "/f\u00e9" + std::to_string(round) + ".cpp";
    const std::string line = "note " + file + ":" + std::to_string(round + 1) + ": text";
    Captures caps;
    if (!re.captures_at(line, 0, caps)) return false;
    if (caps.name("file") != std::string_view(file)) return false;
    if (caps.name("line") != std::string_view(std::to_string(round + 1))) return false;
    if (re.is_match("no location here")) return false;
    const std::string twice = line + " " + line;
    return re.replace_all(twice, "<$line>").view() ==
           "note <" + std::to_string(round + 1) + "> text note <" + std::to_string(round + 1) + "> text";
  };
  EXPECT_EQ(mismatches_across_threads(work), 0);
}

TEST(RegexTest, ConcurrentUseSurvivesMovingAndDestroyingTheRegex) {
  for (int pass = 0; pass < 2; ++pass) {
    Regex re(R"([a-z0-9]+=([0-9]+))");
    auto work = [&re](int t, int round) {
      const std::string text = "k" + std::to_string(t) + "=" + std::to_string(round);
      auto caps = re.captures(text);
      return caps && caps->get(1) == std::string_view(std::to_string(round));
    };
    EXPECT_EQ(mismatches_across_threads(work), 0);
    Regex moved = std::move(re);  // the per-thread engines move along and are freed once
    EXPECT_EQ(moved.find("x a=12")->text, "a=12");
    EXPECT_EQ(moved.split("a=1,b=2,c").size(), 3u);
  }
}

TEST(RegexTest, EscapeMatchesTheLiteralOnly) {
  const std::string literal = "a.b*c (x) $1 \\ \u00e9";
  Regex re(Regex::escape(literal));
  EXPECT_TRUE(re.is_match("<" + literal + ">"));
  EXPECT_FALSE(re.is_match("axbbc (x) $1 \\ \u00e9"));
}

TEST(RegexTest, RegexSetReportsEveryMatchingPattern) {
  RegexSet set{R"(^\d+$)", R"(error)", R"((?i)WARN)", R"(\s)"};
  EXPECT_EQ(set.size(), 4u);
  EXPECT_EQ(set.matches("an error, warning"), (std::vector<size_t>{1, 2, 3}));
  EXPECT_EQ(set.matches("123"), (std::vector<size_t>{0}));
  EXPECT_EQ(set.matches("12\u00a03"), (std::vector<size_t>{3}));
  EXPECT_TRUE(set.is_match("warn"));
  EXPECT_FALSE(set.is_match("ok"));
  EXPECT_TRUE(set.matches("ok").empty());

  std::string error;
  EXPECT_FALSE(RegexSet::try_compile({"a", "("}, &error).has_value());
  EXPECT_FALSE(error.empty());
  auto empty = RegexSet::try_compile({});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->is_match("x"));
  EXPECT_THROW(RegexSet({"ok", "(?<=x)"}), std::logic_error);
}

}  // namespace
}  // namespace brevora
