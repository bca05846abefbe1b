/*
 * Tests how "$" references in a text are replaced by dictionary values, and how far that may go.
 * Small tables fix the syntax, the choice of map and the ten-pass bound. Random dictionaries and
 * texts then compare the faster routes with simpler ones: the placeholder functions with
 * placeholders_by_maps, and ReferenceExpander with expand_references. The limit tests rely on
 * scopes: an ExpansionLimitScope applies until it is destroyed and then gives way to the previous
 * one, and a ReferenceIndexScope lends an expander for its lifetime in the same way. Fixed random
 * seeds make a failing round repeatable.
 */
#include "core/dictionary_engine/reference_expansion.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/placeholders.hpp"
#include "core/dictionary_engine/reference_expander.hpp"
#include "core/dictionary_engine/reference_syntax.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

struct ExpandCase {
    std::string text;
    std::string expected;
};

// "$P5" needs three steps: "$D2/x", then "$D1/y/x", then "/a/y/x". The maps that expansion must
// not read hold "never", so a wrong lookup shows in the output.
Dictionary sample_dictionary() {
    Dictionary d;
    d.paths = {{"$P1", "/home/ana/work"}, {"$P", "bare-p"}, {"$P5", "$D2/x"}, {"$P1é", "accented"}};
    d.packages = {{"$PK2", "left-pad"}};
    d.directories = {{"$D2", "$D1/y"}, {"$D1", "/a"}};
    d.macros = {{"$M1", "repeated block"}};
    d.flags = {{"$C1", "-Wall -Wextra"}};
    d.files = {{"$F1", "never"}};
    d.aliases = {{"$A1", "never"}};
    d.custom = {{"x", {{"$X1", "never"}}}};
    return d;
}

TEST(ExpandReferences, ReferencesAndTheirBoundaries) {
    const std::vector<ExpandCase> cases = {
        {"$P1/main.c", "/home/ana/work/main.c"},
        {"$P1abc", "$P1abc"},                 // the whole run is the key
        {"x$P1", "x/home/ana/work"},
        {"$$P1/x", "$/home/ana/work/x"},
        {"ends with $", "ends with $"},
        {"$", "$"},
        {"$PK2 and $P2", "left-pad and $P2"},
        {"$PK1", "$PK1"},                     // packages only; never tried in paths
        {"$P", "bare-p"},
        {"$P5", "/a/y/x"},                    // values expanded over later passes
        {"$F1 $A1 $X1", "$F1 $A1 $X1"},       // files, aliases, custom are never read
        {"$M1|$C1", "repeated block|-Wall -Wextra"},
        {"$P1é", "accented"},                 // a letter continues the reference
        {"$P1\u0663", "$P1\u0663"},           // so does a digit of another script
        {"$P1\u00a0x", "/home/ana/work\u00a0x"},
        {"$P1-x $P1_x", "/home/ana/work-x $P1_x"},
        {"no references", "no references"},
        {"", ""},
    };
    const Dictionary d = sample_dictionary();
    for (const ExpandCase& c : cases) EXPECT_EQ(expand_references(d, c.text), c.expected) << c.text;
}

TEST(ExpandReferences, StopsAfterTenChangingPasses) {
    Dictionary self;
    // Every pass turns "$P1" into "a$P1", so the number of letters in the result is the number of
    // passes made.
    self.paths = {{"$P1", "a$P1"}};
    EXPECT_EQ(expand_references(self, "$P1"), "aaaaaaaaaa$P1");

    Dictionary chain;
    // Each macro names the next and "$M12" has no entry. From "$M1" ten passes end at "$M11",
    // although that one has a value; from "$M3" nine passes reach "$M12".
    for (int n = 1; n <= 11; ++n) chain.macros["$M" + std::to_string(n)] = "$M" + std::to_string(n + 1);
    EXPECT_EQ(expand_references(chain, "$M1"), "$M11");
    EXPECT_EQ(expand_references(chain, "$M3"), "$M12");  // $M12 is unknown anyway
}

TEST(ExpandText, OnlyTextWithDollarIsExpanded) {
    Dictionary d;
    // The key "plain" is there to be found by mistake: a text without "$" has to come back without
    // a lookup.
    d.paths = {{"plain", "never"}, {"$P1", "/src"}};
    EXPECT_EQ(expand_text(d, "plain"), "plain");
    EXPECT_EQ(expand_text(d, "$P1/x"), "/src/x");
}

TEST(LookupAndResolve, PrefixChoosesTheMap) {
    const Dictionary d = sample_dictionary();
    // lookup_reference gives the stored value as it stands, while resolve_reference also expands
    // the references inside it.
    EXPECT_EQ(lookup_reference(d, "$P5"), "$D2/x");
    EXPECT_EQ(resolve_reference(d, "$P5"), "/a/y/x");
    EXPECT_EQ(resolve_reference(d, "$PK2"), "left-pad");
    EXPECT_EQ(lookup_reference(d, "$F1"), std::nullopt);
    EXPECT_EQ(lookup_reference(d, ""), std::nullopt);
    EXPECT_EQ(lookup_reference(d, "P1"), std::nullopt);
    EXPECT_EQ(resolve_reference(d, "$P9"), std::nullopt);
}

TEST(ExpandReferencesAiMode, DropsQuietMacrosAndKeepsDirectories) {
    Dictionary d;
    // Only the values with "failed" or "error" are kept; the quiet first one is replaced by
    // nothing. The note is appended once, at the end of the whole text.
    d.macros = {{"$M1", "all good here"}, {"$M2", "build failed"}, {"$M3", "error in $P1"}};
    d.paths = {{"$P1", "/src"}};
    d.packages = {{"$PK1", "serde"}};
    d.flags = {{"$C1", "-O2 -g -Wall"}};
    d.directories = {{"$D1", "/never/expanded"}};
    const std::string note = "\n... [Brevora AI Mode: Skipped 1 noise events] ...\n";
    // In the first case the dropped "$M1" leaves its following space behind, hence the leading
    // blank in the result. Directory references stay even when the dictionary knows them, and so
    // does the unknown "$M9".
    const std::vector<ExpandCase> cases = {
        {"$M1 $M2", " build failed" + note},
        {"$D1", "$D1"},
        {"$D1/$P1 $PK1 $C1 $M9", "$D1//src serde -O2 -g -Wall $M9"},
        {"$M3", "error in /src"},  // a kept value is expanded by the next pass
        {"$", "$"},
    };
    for (const ExpandCase& c : cases) EXPECT_EQ(expand_references_ai_mode(d, c.text), c.expected) << c.text;
    // A value without a signal word is dropped whole, references included.
    d.macros["$M4"] = "$M2 quiet";
    // "$M2" alone would be kept for its "failed", but the decision falls on the stored value "$M2
    // quiet", before the reference in it is expanded.
    EXPECT_EQ(expand_references_ai_mode(d, "x $M4 y"), "x  y" + note);
}

TEST(RehydratePlaceholders, UpperCasePrefixAndDigits) {
    Dictionary d;
    // "$PK7" sits in the wrong map on purpose: its prefix leads to the packages, so the entry in
    // paths must not be found.
    d.paths = {{"$P1", "/src"}, {"$PK7", "only-in-paths"}, {"$P2", "$P1/lib"}};
    d.packages = {{"$PK3", "react"}};
    const std::vector<ExpandCase> cases = {
        {"$P1/a $PK3 $XY4", "/src/a react $XY4"},
        {"$PK7", "$PK7"},                 // looked up in packages only
        // Text, not references: no writer puts a reference before a letter, digit or "_".
        {"$P12abc $P1abc $P1_ $P1\u00b2", "$P12abc $P1abc $P1_ $P1\u00b2"},
        {"$P2/x", "/src/lib/x"},          // values come back expanded
        {"$p1 $P $PKG $5", "$p1 $P $PKG $5"},
        {"$$P1", "$/src"},
        {"nothing here", "nothing here"},
        {"", ""},
    };
    for (const ExpandCase& c : cases) EXPECT_EQ(rehydrate_placeholders(c.text, d), c.expected) << c.text;
}

// What the placeholder passes must give: each "$" + capitals + digits ("$M"/"$P" + digits for
// the macro and path pass) not followed by a reference character, looked up in its prefix's map.
std::string placeholders_by_maps(std::string_view text, const Dictionary& d, bool macro_path_only) {
    std::string out;
    // End of the input already written. The text between two replaced references is appended in
    // one go, and unreplaced references are simply part of it.
    std::size_t copied = 0;
    for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos; dollar = text.find('$', dollar + 1)) {
        std::size_t letters = dollar + 1;
        if (macro_path_only) {
            // Takes exactly one letter here, so "$PK1" fails in this mode: after "P" comes "K",
            // not a digit.
            if (letters < text.size() && (text[letters] == 'M' || text[letters] == 'P')) ++letters;
            if (letters == dollar + 1) continue;
        } else {
            while (letters < text.size() && text[letters] >= 'A' && text[letters] <= 'Z') ++letters;
        }
        std::size_t end = letters;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        // Rejects a "$" without digits after its letters, and one whose digits run into a
        // reference character: in "$P12abc" the whole run is text, so "$P1" inside it is not tried
        // either.
        if (end == letters || !may_write_reference_before(text, end)) {
            if (end > letters) dollar = end - 1;
            continue;
        }
        // The value comes back already expanded, so it is appended as it is and not scanned again.
        const std::optional<std::string> value = resolve_reference(d, text.substr(dollar, end - dollar));
        if (!value) {
            dollar = end - 1;
            continue;
        }
        out.append(text.substr(copied, dollar - copied)).append(*value);
        copied = end;
        // The loop header searches from dollar + 1, so this makes the next search start exactly at
        // end.
        dollar = end - 1;
    }
    return out.append(text.substr(copied));
}

TEST(RehydratePlaceholders, HashedIndexAgreesWithTheMapsLentOrNot) {
    const std::vector<std::string> pieces = {"$P1", "$P2", "$M1", "$M12", "$PK1", "$D1", "$C1", "$P01", "$M0",
                                             "$M4294967296", "$XY1", "$", "$P", "x", "/", " ", "_", "1", "\u00e9", "\u00b2"};
    // Lookups go by the exact key: "$P01" is another reference than "$P1". The number in the last
    // key is 2^32, one more than an unsigned 32-bit integer can hold.
    const std::vector<std::string> keys = {"$P1", "$P2", "$M1", "$M12", "$PK1", "$D1", "$C1", "$P01", "$M0", "$M4294967296"};
    std::mt19937 random(41);
    for (int round = 0; round < 1500; ++round) {
        Dictionary d;
        for (const std::string& key : keys) {
            if (random() % 3 == 0) continue;
            // Some keys sit in a map their prefix does not lead to: never found there.
            StringMap& map = random() % 6 == 0             ? d.flags
                             : key.starts_with("$PK")      ? d.packages
                             : key.starts_with("$P")       ? d.paths
                             : key.starts_with("$M")       ? d.macros
                             : key.starts_with("$D")       ? d.directories
                                                           : d.flags;
            // A quarter of the values refer to "$M1", which may be missing, may hold plain text or
            // may refer to itself.
            map[key] = random() % 4 == 0 ? "$M1/" + std::to_string(round) : "v" + std::to_string(random() % 9);
        }
        std::string text;
        // Draws zero to eight pieces, so empty texts occur, as do references that touch each other
        // or run into a letter.
        for (std::size_t i = random() % 9; i > 0; --i) text += pieces[random() % pieces.size()];
        const std::string want = placeholders_by_maps(text, d, false);
        const std::string want_macro_path = placeholders_by_maps(text, d, true);
        EXPECT_EQ(rehydrate_placeholders(text, d), want) << round << " [" << text << "]";
        EXPECT_EQ(rehydrate_macro_path_placeholders(text, d), want_macro_path) << round << " [" << text << "]";
        // Holds an index of d, so it is built after the dictionary has been filled. The same two
        // calls are then repeated while it is lent and must give the same text.
        ReferenceExpander expander(d);
        {
            const ReferenceIndexScope lent(expander);
            // The lent expander is found by the dictionary it was made for, not merely because
            // some expander is lent.
            EXPECT_EQ(lent_reference_expander(d), &expander);
            EXPECT_EQ(rehydrate_placeholders(text, d), want) << round << " [" << text << "]";
            EXPECT_EQ(rehydrate_macro_path_placeholders(text, d), want_macro_path) << round << " [" << text << "]";
            // An index lent for another dictionary is never read.
            const Dictionary other = sample_dictionary();
            EXPECT_EQ(lent_reference_expander(other), nullptr);
            EXPECT_EQ(rehydrate_placeholders(text, other), placeholders_by_maps(text, other, false)) << round;
        }
        // The loan ends with the scope, so later calls cannot reach an expander that is about to
        // be destroyed.
        EXPECT_EQ(lent_reference_expander(d), nullptr);
    }
}

TEST(RehydratePlaceholders, LargeTextsExpandInParallelPiecesAsAWhole) {
    // Texts of many megabytes are expanded in line pieces side by side: placeholders right
    // before and after line feeds, at the very end, running into a following letter.
    const std::vector<std::string> pieces = {"$P1", "$P2", "$M1", "$M12", "$PK1", "$D1", "$P01", "$XY1", "$",
                                             "x",   "/",   " ",   "\n",  "\n",  "\r\n", "\u00e9", "\u00b2"};
    Dictionary d;
    // "$P2" leads through a macro, and the value of "$M12" brings a line feed of its own, so line
    // breaks in the output need not match those in the input.
    d.paths = {{"$P1", "/usr/include"}, {"$P2", "$M1/lib"}};
    d.macros = {{"$M1", "macro one"}, {"$M12", "twelve\n"}};
    d.packages = {{"$PK1", "react"}};
    std::mt19937 random(7);
    std::string text;
    while (text.size() < (std::size_t{9} << 20)) text += pieces[random() % pieces.size()];
    // The text ends as drawn, with a placeholder as its very last bytes, or with a placeholder
    // just before a final line feed.
    for (const std::string& tail : {std::string(), std::string("$P1"), std::string("$M1\n")}) {
        const std::string whole = text + tail;
        const std::string want = placeholders_by_maps(whole, d, false);
        EXPECT_TRUE(testing_support::same_long_text(rehydrate_placeholders(whole, d), want)) << tail;
        EXPECT_TRUE(testing_support::same_long_text(rehydrate_macro_path_placeholders(whole, d),
                                                    placeholders_by_maps(whole, d, true)))
            << tail;
        ReferenceExpander expander(d);
        const ReferenceIndexScope lent(expander);
        EXPECT_TRUE(testing_support::same_long_text(rehydrate_placeholders(whole, d), want)) << tail;
    }
    // Nothing to replace: the text as given.
    const std::string plain(std::size_t{9} << 20, 'x');
    // "$P9" has the form of a reference but no entry, so a lookup happens and still changes
    // nothing.
    EXPECT_TRUE(testing_support::same_long_text(rehydrate_placeholders(plain + "\n$P9\n", d), plain + "\n$P9\n"));
    // The pieces share the limit: a value far larger than it stops them all.
    {
        Dictionary huge;
        // Each value is 256 KiB, so about 256 of the more than two million references already fill
        // the 64 MiB allowed below.
        huge.paths = {{"$P1", std::string(std::size_t{256} << 10, 'v')}};
        std::string lines;
        while (lines.size() < (std::size_t{9} << 20)) lines += "$P1\n";
        const ExpansionLimitScope scope(std::size_t{64} << 20);
        EXPECT_THROW(rehydrate_placeholders(lines, huge), ExpansionLimitExceeded);
    }
    // The limit holds for the joined pieces, not only for each one.
    const std::string want = placeholders_by_maps(text, d, false);
    {
        // A limit of exactly the result's size must pass; the scope further down is one byte
        // smaller and must fail.
        const ExpansionLimitScope scope(want.size());
        EXPECT_TRUE(testing_support::same_long_text(rehydrate_placeholders(text, d), want));
    }
    const ExpansionLimitScope scope(want.size() - 1);
    EXPECT_THROW(rehydrate_placeholders(text, d), ExpansionLimitExceeded);
}

TEST(RehydratePlaceholders, MeasuredTextsWriteTheirWholeExpansionWithinTheLimit) {
    // Texts of some hundred kilobytes are measured before they are written: values many times
    // longer than their references, nested ones, placeholders at the very end, and a limit met
    // exactly or missed by one byte.
    Dictionary d;
    // "$M2" grows from 3 to 325 bytes: 300 from "$M1", 5 for " and " and 20 from "$P1".
    d.macros = {{"$M1", std::string(300, 'm')}, {"$M2", "$M1 and $P1"}};
    d.paths = {{"$P1", "/usr/include/project"}};
    const std::vector<std::string> pieces = {"$M1", "$M2", "$P1", "$P9", "$M1x", "$", "text ", "\n", "\u00e9"};
    std::mt19937 random(11);
    std::string text;
    while (text.size() < (std::size_t{300} << 10)) text += pieces[random() % pieces.size()];
    for (const std::string& tail : {std::string(), std::string("$M2"), std::string("$P9")}) {
        const std::string whole = text + tail;
        const std::string want = placeholders_by_maps(whole, d, false);
        // Makes sure the drawn text really grows a lot; otherwise the limit checks below would say
        // little about long values.
        ASSERT_GT(want.size(), 2 * whole.size());
        {
            const ExpansionLimitScope scope(want.size());
            EXPECT_TRUE(testing_support::same_long_text(rehydrate_placeholders(whole, d), want)) << tail;
        }
        const ExpansionLimitScope scope(want.size() - 1);
        EXPECT_THROW(rehydrate_placeholders(whole, d), ExpansionLimitExceeded) << tail;
    }
    // Only references the dictionary lacks: the text as given.
    const std::string unknown = [] {
        // Three ways to stay unchanged: a missing key, a reference that runs into a letter, and a
        // bare "$".
        std::string lines;
        while (lines.size() < (std::size_t{100} << 10)) lines += "$P9 $M7x $\n";
        return lines;
    }();
    EXPECT_EQ(rehydrate_placeholders(unknown, d), unknown);
}

TEST(ReferenceSyntax, LengthOfAReference) {
    // Lengths are in bytes and include the "$": "$é1" is 1 + 2 + 1 = 4. A second "$", an invalid
    // byte or a wide space ends the reference.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"$", 1}, {"$$", 1}, {"$P1/", 3}, {"$P_1x ", 5}, {"$é1", 4}, {"$P1\xff", 3}, {"$P\u3000", 2},
    };
    for (const auto& [text, length] : cases) EXPECT_EQ(reference_length_at(text, 0), length) << text;
}

// The writer's check and the reader agree: a reference may stand before a character exactly
// when the reader ends the reference there.
TEST(ReferenceSyntax, MayWriteAReferenceOnlyWhereTheReaderEndsIt) {
    // Besides letters, digits and "_", number characters such as superscripts, fractions and
    // circled digits also continue a reference. Punctuation, spaces and an invalid byte do not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},         {"/", true},        {" ", true},        {"-", true},        {"|", true},
        {"\n", true},       {"\xff", true},     {"\u3000", true},   {"a", false},       {"Z", false},
        {"7", false},       {"_", false},       {"\u00e9", false},  {"\u00b2", false},  {"\u00bd", false},
        {"\u2460", false},  {"\u24b6", false},  {"\u0663", false},  {"\u6f22", false},
    };
    for (const auto& [next, may] : cases) {
        SCOPED_TRACE(next);
        EXPECT_EQ(may_write_reference_before(next, 0), may);
        const std::string written = "$P1" + next;
        // Length 3 means that the reader stopped right after "$P1"; a greater length means it took
        // the next character into the key.
        EXPECT_EQ(reference_length_at(written, 0) == 3, may);
    }
    EXPECT_TRUE(may_write_reference_before("ab", 2));  // the end of the text
}

TEST(ReferenceSyntax, KindByPrefixAsTheReaderTriesThem) {
    // The prefix alone decides, with or without digits. "$PK" wins over "$P", so "$PKx" is a
    // package although no number follows.
    const std::vector<std::pair<std::string, std::optional<ReferenceKind>>> cases = {
        {"$PK1", ReferenceKind::Package}, {"$PKx", ReferenceKind::Package}, {"$P1", ReferenceKind::Path},
        {"$P", ReferenceKind::Path},      {"$D3", ReferenceKind::Directory}, {"$M12", ReferenceKind::Macro},
        {"$C2", ReferenceKind::Compile},  {"$X1", std::nullopt},           {"P1", std::nullopt},
        {"$", std::nullopt},
    };
    for (const auto& [reference, kind] : cases) EXPECT_EQ(reference_kind(reference), kind) << reference;
    // The way back: a prefix written for a kind must be read as that same kind, or written
    // references would be looked up in the wrong map.
    for (const auto kind : {ReferenceKind::Path, ReferenceKind::Package, ReferenceKind::Macro, ReferenceKind::Compile,
                            ReferenceKind::Directory}) {
        EXPECT_EQ(reference_kind(std::string(reference_prefix(kind)) + "1"), kind);
    }
}

TEST(ReferenceSyntax, HoldsReferenceForm) {
    // Asks only for "$", ASCII capitals and a digit somewhere in the text. What follows the digits
    // does not matter, so "a$M1b" counts here although it is not replaced as a placeholder. An
    // accented capital does not count.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"$P1", true}, {"x $PK12 y", true}, {"a$M1b", true}, {"$ $P9", true}, {"$$C3", true},
        {"", false}, {"$", false}, {"$P", false}, {"$5", false}, {"$p1", false}, {"$HOME/x", false},
        {"$P_1", false}, {"P1 $", false}, {"$\u00C91", false},
    };
    for (const auto& [text, holds] : cases) EXPECT_EQ(holds_reference_form(text), holds) << text;
}

TEST(ExpansionLimit, ScopeCapsEveryExpansionAndRestoresThePrevious) {
    Dictionary d;
    // Eightfold growth per pass: "$P1" becomes 24 bytes, then 192, then 1536, so a limit of 1000
    // is passed in the third pass.
    d.paths = {{"$P1", "$P1$P1$P1$P1$P1$P1$P1$P1"}};
    EXPECT_EQ(active_expansion_limit(), kNoExpansionLimit);
    {
        const ExpansionLimitScope outer(100000);
        {
            // The inner scope replaces the outer limit for its lifetime; the outer one is in force
            // again as soon as the block ends.
            const ExpansionLimitScope inner(1000);
            EXPECT_EQ(active_expansion_limit(), 1000u);
            try {
                expand_references(d, "$P1");
                FAIL() << "no limit error";
            } catch (const ExpansionLimitExceeded& e) {
                EXPECT_EQ(e.limit(), 1000u);
                EXPECT_STREQ(e.what(), "E_REHYDRATION_EXPANSION_LIMIT:1000");
            }
            EXPECT_THROW(rehydrate_placeholders("$P1", d), ExpansionLimitExceeded);
            EXPECT_THROW(expand_references_ai_mode(d, "$P1"), ExpansionLimitExceeded);
            EXPECT_THROW(resolve_reference(d, "$P1"), ExpansionLimitExceeded);
        }
        EXPECT_EQ(active_expansion_limit(), 100000u);
        Dictionary small;
        small.paths = {{"$P1", "0123456789"}};
        // Ten letters and the ten digits of the value make 20 bytes, far below the outer limit
        // that applies again here.
        EXPECT_EQ(expand_references(small, std::string(10, 'x') + "$P1").size(), 20u);
    }
    EXPECT_EQ(active_expansion_limit(), kNoExpansionLimit);
}

TEST(ExpansionLimit, TextExactlyAtTheLimitPasses) {
    Dictionary d;
    d.paths = {{"$P1", "0123456789"}};
    const ExpansionLimitScope scope(12);
    // The brackets and ten digits make exactly 12 bytes, which is still allowed; the "!" below
    // makes 13.
    EXPECT_EQ(expand_references(d, "[$P1]"), "[0123456789]");
    EXPECT_THROW(expand_references(d, "[$P1]!"), ExpansionLimitExceeded);
}

// The indexed expander must give expand_references' text byte for byte: through values
// that nest, refer to themselves, are empty, or hold references that run into a neighbour.
TEST(SkipChecks, SayUnchangedOnlyWhereTheExpansionChangesNothing) {
    const std::vector<std::string> pieces = {"$P1", "$P12", "$PK1", "$M1", "$D1", "$C1", "$", "$P", "$GCC", "x", "/", " ", "\u00e9", "1"};
    const std::vector<std::string> keys = {"$P1", "$P", "$PK1", "$M1", "$M12", "$D1", "$C1", "$P1\u00e9"};
    std::mt19937 random(27);
    for (int round = 0; round < 400; ++round) {
        Dictionary d;
        for (const std::string& key : keys) {
            if (random() % 2 == 0) continue;
            StringMap& map = key.starts_with("$PK") ? d.packages
                             : key.starts_with("$P") ? d.paths
                             : key.starts_with("$M") ? d.macros
                             : key.starts_with("$D") ? d.directories
                                                     : d.flags;
            map[key] = random() % 3 == 0 ? "$M1" : "v";
        }
        std::string text;
        for (std::size_t i = random() % 7; i > 0; --i) text += pieces[random() % pieces.size()];
        // Only a "no" is a promise. A check that says "yes" for a text that then stays unchanged
        // costs time but is not wrong, so that case is not tested.
        if (!holds_placeholder(text, d)) EXPECT_EQ(rehydrate_placeholders(text, d), text) << round << " [" << text << "]";
        if (!holds_macro_path_placeholder(text, d)) {
            EXPECT_EQ(rehydrate_macro_path_placeholders(text, d), text) << round << " [" << text << "]";
        }
        // A "no" from piece_may_expand covers every substring as well, because a caller may cut
        // the text anywhere. The loops below try all cuts, even inside a two-byte character; at
        // most six pieces keep that affordable.
        if (piece_may_expand(d, text)) continue;
        for (std::size_t start = 0; start < text.size(); ++start) {
            for (std::size_t end = start + 1; end <= text.size(); ++end) {
                const std::string piece = text.substr(start, end - start);
                EXPECT_EQ(expand_references(d, piece), piece) << round << " [" << text << "] [" << piece << "]";
            }
        }
    }
    Dictionary d;
    d.paths = {{"$P1", "/src"}};
    d.packages = {{"$PK3", "react"}};
    // The false case with four "$" names nothing the dictionary holds: "$PK1" and "$P2" have no
    // entries, and neither does the digitless "$GCC".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"$P1", true},      {"a $P12b", true},  // a piece may end right after "$P1"
        {"$PK3x", true},    {"$PK1 $P2 $GCC $", false},
        {"no dollar", false},
    };
    for (const auto& [text, may] : cases) EXPECT_EQ(piece_may_expand(d, text), may) << text;
    EXPECT_TRUE(holds_placeholder("$PK3 ", d));
    EXPECT_FALSE(holds_placeholder("$P1x $P2", d));  // "$P1x" is text, "$P2" nobody holds
    // The package exists, but the macro and path pass does not look for packages, so there is
    // nothing for it to do.
    EXPECT_FALSE(holds_macro_path_placeholder("$PK3", d));
}

TEST(ReferenceExpander, AgreesWithThePassesOnRandomDictionariesAndTexts) {
    const std::vector<std::string> pieces = {"$P1", "$P2", "$D1", "$D2", "$M1", "$M2", "$PK1", "$C1", "$", "$P01", "$M0", "$M4294967296",
                                             "$x",  "$P",  "a",   "/",   " ",   "_",   "1",   "\u00e9", "\u00b2", "\n"};
    std::mt19937 random(14);
    // Gives zero to max_pieces pieces. It serves for texts and for values, so values may nest,
    // form cycles or end in half a reference.
    auto text_of = [&](std::size_t max_pieces) {
        std::string text;
        const std::size_t count = random() % (max_pieces + 1);
        for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        return text;
    };
    const std::vector<std::string> keys = {"$P1", "$P2", "$D1", "$D2", "$M1", "$M2", "$PK1", "$C1", "$P", "$PK1x", "$P01", "$M0", "$M4294967296"};
    for (int round = 0; round < 3000; ++round) {
        Dictionary d;
        for (const std::string& key : keys) {
            if (random() % 3 == 0) continue;
            std::string value = random() % 4 == 0 ? text_of(4) : "v" + std::to_string(random() % 9);
            // Now and then a path key lands in the macros, where its prefix does not lead; both
            // sides must then treat it as missing.
            StringMap& map = key.starts_with("$PK") ? d.packages
                             : key.starts_with("$P") ? (random() % 5 == 0 ? d.macros : d.paths)
                             : key.starts_with("$D") ? d.directories
                             : key.starts_with("$M") ? d.macros
                                                     : d.flags;
            map[key] = value;
        }
        // One expander serves all keys and texts of a round, so results it keeps from earlier
        // calls must not change later ones.
        ReferenceExpander expander(d);
        for (const std::string& key : keys) {
            EXPECT_EQ(expander.resolved(key), resolve_reference(d, key)) << round << " [" << key << "]";
        }
        for (int t = 0; t < 8; ++t) {
            const std::string text = text_of(8);
            const std::string want = expand_references(d, text);
            EXPECT_EQ(expander.expand(text), want) << round << " [" << text << "]";
            // Starts with text already in the string: the expansion must be added behind it and
            // leave it as it was.
            std::string appended = "pre";
            expander.append_expansion(appended, text);
            EXPECT_EQ(appended, "pre" + want) << round << " [" << text << "]";
            // The size has to match the text exactly, including cases where nothing is replaced.
            EXPECT_EQ(expander.expansion_size(text), want.size()) << round << " [" << text << "]";
        }
    }
}

TEST(ReferenceExpander, ExpansionsHandedOutStayValidAsMoreAreWorkedOut) {
    // Short nested values: their expansions are kept in the expander, and views of the first
    // ones must survive the many worked out after them.
    Dictionary d;
    d.paths = {{"$P1", "a"}};
    for (int i = 1; i <= 200; ++i) d.macros["$M" + std::to_string(i)] = "$P1 " + std::to_string(i);
    ReferenceExpander expander(d);
    std::vector<std::string_view> views;
    // The views are collected first and compared in a second loop. Comparing at once would miss
    // storage that moves or is freed while later values are worked out.
    for (int i = 1; i <= 200; ++i) views.push_back(*expander.single_reference_expansion("$M" + std::to_string(i)));
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(views[i - 1], "a " + std::to_string(i)) << i;
}

// A chain of five macros, each naming the next ten times, so that "$M2" reaches "$M6" 10^4
// times, and `ending`: the values of "$M6" and those after it.
Dictionary macro_chain(const std::vector<std::string>& ending) {
    Dictionary d;
    for (int i = 1; i <= 5; ++i) {
        // Appends to the entry that operator[] creates empty, so each value becomes ten references
        // to the next macro, with a space after each.
        for (int k = 0; k < 10; ++k) d.macros["$M" + std::to_string(i)] += "$M" + std::to_string(i + 1) + " ";
    }
    for (std::size_t i = 0; i < ending.size(); ++i) d.macros["$M" + std::to_string(6 + i)] = ending[i];
    return d;
}

TEST(ReferenceExpander, ValuesOnlyThePassesReadAreReadOnce) {
    // Each value the passes read alone is read once however many texts name it: the passes of a
    // thousand expansions write what one does, well within what the scope allows.
    const std::vector<std::vector<std::string>> endings = {
        {"$M6"}, {"$M7", "$M6"}, {"$M7", "$M8", "$M9", "$M10", "$M11", "$M12", "$M13", "$M14", "$M15", "$M6"},
        {"$M6 again"}};
    for (const std::vector<std::string>& ending : endings) {
        const Dictionary d = macro_chain(ending);
        // Both reference results are computed before the scope begins, so their passes do not use
        // up what the scope allows.
        const std::string once = expand_references(d, "$M2");
        const std::string resolved = *resolve_reference(d, "$M2");
        // With the first ending one result has 41110 bytes: 10^4 times "$M6" and 11110 spaces.
        // That fits in 1 MiB, but a thousand rounds that repeated the passes would write far more.
        const ExpansionLimitScope scope(1 << 20);
        ReferenceExpander expander(d);
        for (int k = 0; k < 1000; ++k) {
            ASSERT_EQ(expander.expand("$M2"), once) << ending[0];
            // The changing number makes each of these texts new, so an expander that remembered
            // whole texts alone would not get through.
            ASSERT_EQ(expander.expand("[$M2] " + std::to_string(k)), "[" + once + "] " + std::to_string(k));
            ASSERT_EQ(*expander.single_reference_expansion("$M2"), once);
            ASSERT_EQ(*expander.resolved("$M2"), resolved);
        }
    }
}

TEST(ExpansionLimit, PassesWriteAtMostTheirAllowance) {
    // Values that run into each other are read by the passes; the passes here write 4^8 times more
    // than they leave. Whatever they would write beyond the allowance fails, even when the text
    // left is small.
    Dictionary d;
    // Each macro gives four spaces and four references to the next one, with nothing between them.
    // "$M9" is empty, so in the end only the spaces remain.
    for (int i = 1; i <= 8; ++i) d.macros["$M" + std::to_string(i)] = std::string(4, ' ') + "$M" + std::to_string(i + 1) + "$M" + std::to_string(i + 1) + "$M" + std::to_string(i + 1) + "$M" + std::to_string(i + 1);
    d.macros["$M9"] = "";
    const std::size_t limit = 1 << 20;
    {
        const ExpansionLimitScope scope(limit);
        // Six levels, "$M3" to "$M8", leave 4 + 16 + ... + 4096 = 5460 spaces. Its own scope keeps
        // this call from using up the allowance of the one below.
        EXPECT_EQ(expand_references(d, "$M3"), std::string(4 + 16 + 64 + 256 + 1024 + 4096, ' '));
    }
    const ExpansionLimitScope scope(limit);
    // The text of "$M1" peaks at about 284000 bytes, 87380 spaces and 65536 times "$M9", well
    // below 1 MiB. What ends the loop is the sum written by all passes under this scope, not the
    // size of one text.
    for (int k = 0;; ++k) {
        // Bounds the loop, so that passes which were not counted make the test fail instead of
        // running forever.
        ASSERT_LT(k, int(kPassWorkFactor * 4)) << "the passes kept on writing";
        try {
            expand_references(d, "$M1 " + std::to_string(k));
        } catch (const ExpansionLimitExceeded& exceeded) {
            // The error names the limit the scope was given, also when it was the work of the
            // passes that ran out.
            EXPECT_EQ(exceeded.limit(), limit);
            break;
        }
    }
    // A scope that shares the allowance on another thread counts what its passes write with it.
    ExpansionAllowance* const allowance = active_expansion_allowance();
    std::thread([&] {
        const auto shared = ExpansionLimitScope::sharing(allowance);
        EXPECT_EQ(active_expansion_limit(), limit);
        // The same "$M3" passed above under a fresh scope. It fails here because the shared
        // allowance was already spent by the loop.
        EXPECT_THROW(expand_references(d, "$M3"), ExpansionLimitExceeded);
    }).join();
    EXPECT_EQ(active_expansion_allowance(), allowance);
}

TEST(ReferenceExpander, NestedValuesCyclesAndTheLimit) {
    Dictionary d = sample_dictionary();
    d.macros["$M2"] = "$M2 again";  // refers to itself
    d.macros["$M3"] = "$M1$M1";     // the second reference directly follows the first
    ReferenceExpander expander(d);
    // The last text puts a digit of another script after "$P1", so the key becomes longer and the
    // text must stay unchanged.
    for (const std::string text : {"$P5 and $P5", "$M2", "$M3!", "$$P1/x", "plain", "", "$P1\u0663"}) {
        EXPECT_EQ(expander.expand(text), expand_references(d, text)) << text;
    }
    Dictionary chain;
    for (int n = 1; n <= 11; ++n) chain.macros["$M" + std::to_string(n)] = "$M" + std::to_string(n + 1);
    ReferenceExpander chained(chain);
    // The passes give "$M11 $M12 $M12". "$M9" ends at "$M12" on its own, but is reached from "$M1"
    // with two passes left and stops at "$M11", so a nested value depends on how deep it was
    // reached.
    EXPECT_EQ(chained.expand("$M1 $M3 $M9"), expand_references(chain, "$M1 $M3 $M9"));

    Dictionary growing;
    growing.paths = {{"$P1", "$P1$P1$P1$P1$P1$P1$P1$P1"}};
    const ExpansionLimitScope scope(1000);
    ReferenceExpander limited(growing);
    EXPECT_THROW(limited.expand("$P1"), ExpansionLimitExceeded);
    Dictionary small;
    small.paths = {{"$P1", "0123456789"}};
    ReferenceExpander exact(small);
    // The expander above was built while the limit was 1000; the 12 in force at the time of the
    // call is what counts.
    const ExpansionLimitScope tight(12);
    EXPECT_EQ(exact.expand("[$P1]"), "[0123456789]");
    EXPECT_THROW(exact.expand("[$P1]!"), ExpansionLimitExceeded);
}

}  // namespace
}  // namespace brevora
