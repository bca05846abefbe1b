/*
 * Checks the byte-level text helpers: ANSI code removal, the search for a JSON object, prefix and
 * word lookups, runs of one byte, and shell prompts. Code removal takes up most of it. Tables fix
 * the wanted results, a plain two-pass version built on regexes gives the expected result for
 * generated texts, and the borrowing form, the removed ranges and the line check are held against
 * the result of strip_ansi. The generated texts come from fixed seeds, so a failing round can be
 * run again. The tests share no state.
 */
#include "core/utils/text_utils.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <string_view>

#include "core/utils/byte_run.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/shell_prompt.hpp"

namespace brevora {
namespace {

TEST(TextUtilsTest, StripAnsiRemovesEscapesAndBareColourCodes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The rows pair codes that go with look-alikes that stay. In "x[1m]" a "]" follows the "m" and
  // the text stays whole; in "a[1m][b" that "]" is itself followed by "[", so the code goes and
  // "a][b" is left.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\x1b[31mred\x1b[0m", "red"},
      {"\x1b[38;5;196mX", "X"},
      {"\x1b[?25lhide", "hide"},
      {"\x1bMx", "x"},
      {"\x1b-x\x1b_y", "xy"},
      {"a\x1b[1;2 @b", "ab"},        // intermediate byte before the final byte
      {"[31mred[0m", "red"},          // escape bytes lost
      {"timeout [5m]", "timeout [5m]"},
      {"x[1m]", "x[1m]"},
      {"a[1m][b", "a][b"},
      {"x[1m", "x"},
      {"[0;1mbold [2m] [3m]", "bold [2m] [3m]"},
      {"arr[1]", "arr[1]"},
      {"[m", "[m"},                   // a code needs at least one digit or ";"
      {"\x1b]0;title\x07x", "\x1b]0;title\x07x"},
      {"\x1b(Bx", "\x1b(Bx"},
      {"\x1b", "\x1b"},               // a lone ESC at the end stays
      {"\x1b[31", "\x1b[31"},         // an unfinished control sequence stays
      // Removing the escape sequence exposes a bare code, which then goes too.
      {"[\x1b[0m1m", ""},
      // Escapes next to non-ASCII and invalid UTF-8 bytes.
      {"\x1b[1m\xc3\xa9t\xc3\xa9\x1b[0m \xff", "\xc3\xa9t\xc3\xa9 \xff"},
      // Durations are text: an "s" after the "m" that no ASCII letter or digit follows.
      {"took [10ms]", "took [10ms]"},
      {"GET /a 200 [15ms]", "GET /a 200 [15ms]"},
      {"[250ms: x", "[250ms: x"},
      {"took [10ms", "took [10ms"},
      {"[1m[10ms]", "[10ms]"},
      {"[10msec]", "sec]"},
      {"[10ms2", "s2"},
      // A written escape before the "[" makes the code program text.
      {"printf(\"\\033[0m\");", "printf(\"\\033[0m\");"},
      {"\\x1b[31m \\x1B[1m \\e[0m \\u001b[2m \\u001B[3m", "\\x1b[31m \\x1B[1m \\e[0m \\u001b[2m \\u001B[3m"},
      {"\\033 [0m \\x1c[0m x033[0m", "\\033  \\x1c x033"},
      // also when a word that begins with "s" follows the code.
      {"\\u001b[32msecrets are kept \\033[1ms", "\\u001b[32msecrets are kept \\033[1ms"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_ansi(c.input), c.expected) << c.input;
    // The CowText is a temporary that may own its bytes, so its view is compared within the same
    // expression, before it is destroyed.
    EXPECT_EQ(strip_ansi_cow(c.input).view(), c.expected) << c.input;
  }
}

TEST(TextUtilsTest, StripAnsiCowBorrowsWhenNothingIsRemoved) {
  for (const std::string text : {"plain", "timeout [5m]", "arr[1]", "\x1b]0;t\x07"}) {
    // A borrowed result points into `text`, which is why the loop variable is a named string that
    // outlives it.
    CowText result = strip_ansi_cow(text);
    EXPECT_FALSE(result.is_owned()) << text;
    // Equal contents would not tell a copy from a view; equal addresses do.
    EXPECT_EQ(result.view().data(), text.data()) << text;
  }
  EXPECT_TRUE(strip_ansi_cow("\x1b[0mx").is_owned());
  EXPECT_TRUE(strip_ansi_cow("[0mx").is_owned());
  // The owned form is a separate copy.
  const std::string plain = "plain";
  std::string copy = strip_ansi(plain);
  // Both strings are alive at this point, so different addresses mean different buffers.
  EXPECT_NE(copy.data(), plain.data());
}

TEST(TextUtilsTest, StripAnsiHandlesLargeInput) {
  std::string line;
  // A repetition has 17 bytes, of which the two escape sequences take 9. The 340,000 bytes of
  // input thus shrink to 160,000, with the duration "[5m]" kept each time.
  for (int i = 0; i < 20000; ++i) line += "\x1b[32mok\x1b[0m [5m] ";
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "ok [5m] ";
  EXPECT_EQ(strip_ansi(line), expected);
}

// The two passes written out plainly with whole-text pattern scans.
std::string reference_strip_ansi(std::string_view text) {
  // The first branch takes ESC with one byte from "@" to "Z", "-" or "_". As "[" is not among
  // them, ESC "[" goes only as a complete control sequence. The result is stored because the
  // second pass must see codes that this one exposes, and its match offsets count in this string.
  const std::string stage =
      Regex(R"(\x1B(?:[@-Z\-_]|\[[0-?]*[ -/]*[@-~]))").replace_all_literal(text, "").into_string();
  std::string out;
  size_t copied = 0;
  const Regex bare_code(R"(\[[0-9;]+m)");
  // The slices below rely on matches that come in order and do not overlap; otherwise the length
  // taken from `copied` would wrap around.
  for (const RegexMatch& m : bare_code.find_iter(stage)) {
    // At the end of the text the zero byte stands in for the next one and equals neither "]" nor
    // "s", so a code that ends the text is dropped unless a written escape precedes it.
    const char next = m.end < stage.size() ? stage[m.end] : '\0';
    // True when at most one byte follows the match. For "[5m]" the match ends at 3 and the size is
    // 4, so the "]" is the last byte and the code is kept.
    const bool ends = m.end + 1 >= stage.size();
    // The cast matters for bytes such as \xff: a negative char passed to isalnum is undefined
    // behaviour.
    bool keep = (next == ']' && (ends || stage[m.end + 1] != '[')) ||
                (next == 's' && (ends || !std::isalnum(static_cast<unsigned char>(stage[m.end + 1]))));
    // The escape must stand directly before the "[". One space between them, as in "\\033 [0m",
    // and the code is removed.
    for (const char* escape : {"\\033", "\\x1b", "\\x1B", "\\e", "\\u001b", "\\u001B"}) {
      keep = keep || std::string_view(stage).substr(0, m.start).ends_with(escape);
    }
    // Copies the gap before the match, and the match too when it is kept. In "[1m[10ms]" the first
    // match adds nothing and moves `copied` to 3, the second adds bytes 3 to 7, and the tail "s]"
    // completes "[10ms]".
    out += stage.substr(copied, (keep ? m.end : m.start) - copied);
    copied = m.end;
  }
  return out + stage.substr(copied);
}

TEST(TextUtilsTest, StripAnsiAgreesWithPlainPatternScansOnRandomText) {
  // No other piece holds a backslash, so the written escapes have to be whole pieces to occur at
  // all.
  const std::vector<std::string> pieces = {"\x1b", "[", "]", "0", "1", ";", "m", "M", "(", " ", "?", "@",
                                           "~", "-", "\xc3\xa9", "\xff", "a", "s", "\\033", "\\e"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Joins 0 to 15 pieces. Taking remainders of mt19937 output, with no library distribution,
    // gives the same texts on each platform.
    for (size_t n = rng() % 16; n > 0; --n) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(strip_ansi(text), reference_strip_ansi(text)) << round;
  }
}

TEST(TextUtilsTest, StripAnsiTellsTheRangesItRemoved) {
  // Two complete codes are among the pieces so that removals, and several in one text, come up
  // often.
  const std::vector<std::string> pieces = {"\x1b", "[", "]", "0", "1", ";", "m", "M", "(", " ", "?", "@",
                                           "~", "-", "\xc3\xa9", "a", "s", "\\033", "\x1b[0m", "[31m"};
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (size_t n = rng() % 16; n > 0; --n) text += pieces[rng() % pieces.size()];
    // The ranges count in the original text, although removal has two passes. "[", "\x1b[0m" and
    // "1m" in a row lose all 7 bytes and must be told as the one range 0 to 7, since touching
    // ranges are refused below.
    std::vector<ByteRange> removed;
    const CowText stripped = strip_ansi_cow(text, removed);
    ASSERT_EQ(stripped.view(), strip_ansi(text)) << round;
    std::string kept;
    size_t copied = 0;
    for (size_t i = 0; i < removed.size(); ++i) {
      const ByteRange& range = removed[i];
      ASSERT_LT(range.from, range.to) << text;
      // The first range is exempt because it may start at 0, where `copied` also stands.
      if (i > 0) ASSERT_GT(range.from, copied) << text;  // in order, neither overlapping nor touching
      kept += text.substr(copied, range.from - copied);
      copied = range.to;
    }
    kept += text.substr(copied);
    // Cutting the told ranges out of the input must give the stripped text, so no removed byte
    // goes untold and no kept byte is listed.
    ASSERT_EQ(kept, stripped.view()) << text;
  }
}

TEST(TextUtilsTest, TextsWhoseLinesStripAnsiKeepAsTheyStand) {
  struct Case {
    std::string text;
    bool keeps;
  };
  const std::vector<Case> cases = {
      {"plain [main] line\nanother\n", true},
      {"timeout [5m]\ntook [10ms]\n\"\\033[0m\"\n", true},  // codes that are ordinary text
      {"a \x1b line\n", false},                              // an escape byte, even a lone one
      {"\x1b[31mred\x1b[0m\n", false},
      {"lost escape [31mred[0m\n", false},
      {"[1m\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_ansi_keeps_lines(c.text), c.keeps) << c.text;
    // Starts as the wrong answer, so a call that leaves the flag unset fails the check below.
    bool keeps = !c.keeps;
    EXPECT_EQ(strip_ansi_cow(c.text, keeps).view(), strip_ansi(c.text)) << c.text;
    EXPECT_EQ(keeps, c.keeps) << c.text;
  }
}

TEST(TextUtilsTest, ABareCodeIsFoundWhereverItStands) {
  // Lines of "[" before words and digits elsewhere; one bare code (or "[" before a ";") at each
  // position, across the steps in which the text is read. (A code that a "]" follows stays.)
  const std::string filler = "[Sun Dec 04 04:47:44 2005] [notice] [error] x [";
  for (const std::string_view code : {"[1m", "[;1m", "[0;31m"}) {
    for (size_t at = 0; at <= filler.size(); ++at) {
      // With 47 bytes of filler, the code is put at 48 places, from before the first byte to after
      // the last.
      const std::string text = filler.substr(0, at) + std::string(code) + filler.substr(at);
      // The expected text is computed, since the place decides the outcome: before the "]" of
      // "2005]" the code stays, elsewhere in that date it goes.
      const std::string stripped = reference_strip_ansi(text);
      EXPECT_EQ(strip_ansi(text), stripped) << text;
      EXPECT_EQ(strip_ansi_keeps_lines(text), stripped == text) << text;
    }
  }
  for (size_t at = 0; at <= filler.size(); ++at) {
    // A letter after the "[" makes "[a1m" no code, wherever it stands; the added "[" also leaves
    // an opening bracket as the last byte.
    const std::string text = filler.substr(0, at) + "[a1m" + filler.substr(at) + "[";
    EXPECT_TRUE(strip_ansi_keeps_lines(text)) << text;
  }
}

TEST(TextUtilsTest, EveryRunOfLinesOfAKeptTextIsKept) {
  const std::vector<std::string> pieces = {"[", "]", "0", "1", ";", "m", "s", " ", "a", "\\033", "\\e",
                                           "\n", "\r\n", "\r", "\x1b"};
  std::mt19937 rng(5);
  int kept_texts = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (size_t n = rng() % 20; n > 0; --n) text += pieces[rng() % pieces.size()];
    // The line starts and ends: the text's ends and both sides of every line break.
    std::vector<size_t> starts = {0};
    std::vector<size_t> ends = {text.size()};
    // For "a\nb" the starts become 0 and 2 and the ends 3 and 1, which gives the runs "a\nb", "a"
    // and "b". A "\r\n" also yields the empty run between its two bytes.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n' && text[i] != '\r') continue;
      starts.push_back(i + 1);
      ends.push_back(i);
    }
    const bool keeps = strip_ansi_keeps_lines(text);
    kept_texts += keeps ? 1 : 0;
    bool told = !keeps;
    ASSERT_EQ(strip_ansi_cow(text, told).view(), strip_ansi(text)) << text;
    ASSERT_EQ(told, keeps) << text;
    for (const size_t from : starts) {
      for (const size_t to : ends) {
        if (to < from) continue;
        const std::string_view run = std::string_view(text).substr(from, to - from);
        ASSERT_TRUE(is_run_of_lines(text, run)) << text;
        if (keeps) {
          // Whether a code stays depends on what directly precedes it and on at most two bytes
          // after it. A line break there has the same effect as the end of the text, so cutting at
          // breaks must not turn kept text into a code.
          ASSERT_EQ(strip_ansi(run), run) << text << " | " << run;
        }
      }
    }
    // The inner view leaves out the first and last bytes. On an empty text the subtraction would
    // wrap and substr(1) would throw.
    if (text.size() > 2) {
      const std::string_view inner = std::string_view(text).substr(1, text.size() - 2);
      const bool at_breaks = (text[0] == '\n' || text[0] == '\r') &&
                             (text[text.size() - 1] == '\n' || text[text.size() - 1] == '\r');
      EXPECT_EQ(is_run_of_lines(text, inner), at_breaks) << text;
    }
    if (const std::string copy = text; !copy.empty()) {
      EXPECT_FALSE(is_run_of_lines(text, copy)) << "a copy is no view of the text";
    }
  }
  // The check on stripped runs is skipped for texts that are not kept, so this makes sure that
  // enough texts reached it.
  EXPECT_GT(kept_texts, 100);
}

TEST(TextUtilsTest, FindJsonObject) {
  struct Case {
    std::string line;
    std::optional<std::tuple<std::string, size_t, size_t>> expected;
  };
  // Offsets count bytes, with the end exclusive: the row with non-ASCII letters ends at 12 though
  // it has 9 characters. A quoted brace is passed over in favour of a later object outside quotes,
  // yet "{inside}" is found where the quotes enclose the only braces.
  const Case cases[] = {
      {R"(log: {"a": {"b": 1}} tail)", {{R"({"a": {"b": 1}})", 5, 20}}},
      {R"(x "{" {"k":"}"} y)", {{R"({"k":"}"})", 6, 15}}},
      {R"("only {inside}" end)", {{"{inside}", 6, 14}}},
      {R"(}{"a":{}})", {{R"({"a":{}})", 1, 9}}},
      {R"({"a": 1)", std::nullopt},
      {"no braces at all", std::nullopt},
      {"", std::nullopt},
      {R"({"s":"a\"}"} x)", {{R"({"s":"a\"}"})", 0, 12}}},   // escaped quote inside a string
      {R"({"s":"\\"} x)", {{R"({"s":"\\"})", 0, 10}}},       // escaped backslash ends nothing
      {R"({"a":[1,{"b":2}]})", {{R"({"a":[1,{"b":2}]})", 0, 17}}},
      {"{\"\xc3\xa9\":\"\xe4\xb8\xad\"} rest", {{"{\"\xc3\xa9\":\"\xe4\xb8\xad\"}", 0, 12}}},
      {R"(pre "unclosed {"a":1})", {{R"({"a":1})", 14, 21}}},  // the unclosed string hides all braces
      {"{\"a\":\"\\", std::nullopt},                              // backslash at the very end
  };
  for (const Case& c : cases) {
    auto found = find_json_object(c.line);
    // Must stop the test on a mismatch, because both optionals are dereferenced below.
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.line;
    if (!found) continue;
    auto [text, start, end] = *c.expected;
    EXPECT_EQ(found->text, text) << c.line;
    EXPECT_EQ(found->start, start) << c.line;
    EXPECT_EQ(found->end, end) << c.line;
    EXPECT_EQ(c.line.substr(found->start, found->end - found->start), found->text);
  }
}

TEST(TextUtilsTest, PrefixesAndLiteralReplacement) {
  constexpr std::string_view kPrefixes[] = {"hint: ", "Total "};
  EXPECT_TRUE(starts_with_any("Total 3", kPrefixes));
  // The prefix includes its trailing space, so the text without it does not match.
  EXPECT_FALSE(starts_with_any("hint:", kPrefixes));
  EXPECT_EQ(replace_all_literal("origin/main origin/x", "origin/", "o/"), "o/main o/x");
  // Matches are taken from the left without overlap: the first two bytes become "b" and the single
  // "a" left over stays.
  EXPECT_EQ(replace_all_literal("aaa", "aa", "b"), "ba");
  // An empty pattern leaves the text alone instead of matching between the bytes.
  EXPECT_EQ(replace_all_literal("abc", "", "x"), "abc");
}

TEST(TextUtilsTest, IsOneOfComparesWholeWords) {
  constexpr std::string_view kWords[] = {"PASSED", "FAILED", "pre"};
  EXPECT_TRUE(is_one_of("FAILED", kWords));
  EXPECT_FALSE(is_one_of("Failed", kWords));
  EXPECT_FALSE(is_one_of("PASS", kWords));
  EXPECT_FALSE(is_one_of("", kWords));
  EXPECT_TRUE(is_one_of_ignore_ascii_case("Failed", kWords));
  EXPECT_TRUE(is_one_of_ignore_ascii_case("PRE", kWords));
  EXPECT_FALSE(is_one_of_ignore_ascii_case("pres", kWords));
  // Case folding covers ASCII letters, so the two UTF-8 bytes of an accented capital do not count
  // as "e".
  EXPECT_FALSE(is_one_of_ignore_ascii_case("pr\xC3\x89", kWords));
  EXPECT_FALSE(is_one_of_ignore_ascii_case("x", {}));
}

TEST(TextUtilsTest, ByteRunsAtTheStartAndTheEnd) {
  const std::string eight(8, '=');
  const std::string seventeen(17, '=');
  // Both counts are taken independently. In a text made wholly of the byte they cover the same
  // bytes, 17 and 17 for 17 bytes, so their sum can exceed the size.
  const struct {
    std::string text;
    std::size_t leading;
    std::size_t trailing;
  } cases[] = {
      {"", 0, 0},
      {"=", 1, 1},
      {"x", 0, 0},
      {"==== x ====", 4, 4},
      {"=======x", 7, 0},
      {eight + "x" + eight, 8, 8},
      {seventeen, 17, 17},
      {"x" + seventeen, 0, 17},
      {seventeen + "x", 17, 0},
      {seventeen + " test session starts " + eight + "=", 17, 9},
      {"=*=*=*=*=*=*=*=*", 1, 0},
      {"==========x==", 10, 2},
      {"===== \xE2\x80\x83 =======", 5, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leading_run(c.text, '='), c.leading) << c.text;
    EXPECT_EQ(trailing_run(c.text, '='), c.trailing) << c.text;
  }
  EXPECT_EQ(trailing_run("PLAY RECAP " + std::string(60, '*'), '*'), 60u);
  EXPECT_EQ(leading_run(std::string(40, '*'), '='), 0u);
}

TEST(TextUtilsTest, ShellPromptIsSkippedBeforeTheCommand) {
  // The prompt part is 268 bytes long, and a line with one that long must come back whole.
  const std::string long_prompt = "dev@" + std::string(260, 'h') + ":~$ make";
  // The sign is "$", "%" or "#" and needs a space after it, of which just one is removed: "$  two"
  // gives " two". Before the sign may stand a user, "@", a host and ":", with neither name empty.
  const struct {
    std::string line;
    std::string command;
  } cases[] = {
      {"$ helm install", "helm install"},
      {"% make", "make"},
      {"# apt-get update", "apt-get update"},
      {"$  two", " two"},
      {"$ ", ""},
      {"$", "$"},
      {"$x y", "$x y"},
      {" $ ls", " $ ls"},
      {"", ""},
      {"dev@box:~/api$ make test", "make test"},
      {"root@host:/# ls", "ls"},
      {"dev@box:$ x", "x"},
      {"@box:~$ x", "@box:~$ x"},
      {"dev@:~$ x", "dev@:~$ x"},
      {"dev@box~$ ls", "dev@box~$ ls"},
      {"dev@box:~> ls", "dev@box:~> ls"},
      {long_prompt, long_prompt},
  };
  for (const auto& c : cases) EXPECT_EQ(skip_shell_prompt(c.line), c.command) << c.line;
}

}  // namespace
}  // namespace brevora
