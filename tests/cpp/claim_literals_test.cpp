// The one keyword pass per slice: the scanner finds exactly the owners whose literals occur, and
// asking only the plugins it names never changes which plugins claim a slice, nor how surely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/plugin_dispatcher/literal_occurrences.hpp"
#include "core/plugin_dispatcher/slice_literal_scan.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/lines.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"

namespace brevora {
namespace {

using testing_support::make_slice;

constexpr std::string_view kErrorWords[] = {"error:", "FATAL"};
constexpr std::string_view kBlindWords[] = {"Traceback", "\xC5\xBF" "elect"};
constexpr std::string_view kSlash[] = {"/"};

// Owners: 0 exact words, 1 case-blind words, 2 always, 3 a lone "/", 4 the exact words again.
const std::vector<ClaimLiterals> kOwners = {
    ClaimLiterals::any_of(kErrorWords), ClaimLiterals::any_case_blind(kBlindWords), ClaimLiterals::always_asked(),
    ClaimLiterals::any_of(kSlash), ClaimLiterals::any_of(kErrorWords),
};

std::string found_owners(const ScannedOwners& scanned) {
    std::string out;
    for (std::size_t i = 0; i < kOwners.size(); ++i) out += scanned.test(i) ? '1' : '0';
    return out;
}

// The owners a scan found are visited in order; owners past those scanned for are always found.
TEST(SliceLiteralScanner, NextAskedVisitsTheFoundOwnersAndAllBeyondTheScanned) {
    for (const std::vector<std::size_t>& found :
         std::vector<std::vector<std::size_t>>{{}, {0}, {5, 63, 64, 200, 255}, {1, 2, 3}, {255}}) {
        ScannedOwners scanned;
        for (const std::size_t owner : found) scanned.set(owner);
        std::vector<std::size_t> visited;
        for (std::size_t i = next_asked(scanned, 0); i < kMaxScannedOwners + 3; i = next_asked(scanned, i + 1)) {
            visited.push_back(i);
        }
        std::vector<std::size_t> expected = found;
        for (std::size_t i = kMaxScannedOwners; i < kMaxScannedOwners + 3; ++i) expected.push_back(i);
        EXPECT_EQ(visited, expected);
    }
}

TEST(SliceLiteralScanner, FindsTheOwnersWhoseLiteralsOccur) {
    const SliceLiteralScanner scanner(kOwners);
    struct Case {
        std::string text;
        std::string owners;  // per owner, whether the scan names it
    };
    const std::vector<Case> cases = {
        {"", "00100"},
        {"nothing here", "00100"},
        {"x error: y", "10101"},
        {"x ERROR: y", "00100"},          // exact words keep their case
        {"Fatal", "00100"},
        {"at the end FATAL", "10101"},
        {"TRACEBACK", "01100"},           // case-blind words take any ASCII case
        {"tRaCeBaCk", "01100"},
        {"\xC5\xBF" "ELECT", "01100"},    // bytes outside ASCII as written
        {"select", "00100"},
        {"a/b", "00110"},
        {"error:traceback/", "11111"},
        {"erro", "00100"},                // a literal cut at the text's end
        {"eerror:", "10101"},             // overlapping with its own prefix
    };
    for (const Case& c : cases) EXPECT_EQ(found_owners(scanner.scan(c.text)), c.owners) << c.text;
}

// The owners told that one of their case-blind literals occurs: found by one of those alone
// (never by an exact literal, not even one of the same folded text), and always for owners
// asked about every text or with a case-blind literal of one byte.
TEST(SliceLiteralScanner, TellsWhichOwnersCaseBlindLiteralsOccur) {
    constexpr std::string_view kBlindError[] = {"error:"};
    constexpr std::string_view kBlindByte[] = {"q"};
    constexpr std::string_view kBlindSlashWord[] = {"deploy/"};
    // Owners: 0 exact words, 1 case-blind words, 2 always, 3 "/" exact and "deploy/" case-blind,
    // 4 "error:" case-blind, 5 a case-blind byte.
    const std::vector<ClaimLiterals> owners = {
        ClaimLiterals::any_of(kErrorWords),          ClaimLiterals::any_case_blind(kBlindWords),
        ClaimLiterals::always_asked(),               ClaimLiterals::any_of(kSlash, kBlindSlashWord),
        ClaimLiterals::any_case_blind(kBlindError), ClaimLiterals::any_case_blind(kBlindByte),
    };
    const SliceLiteralScanner scanner(owners);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "001001"},
        {"x error: y", "001011"},
        {"x ERROR: y", "001011"},
        {"TRACEBACK a/b", "011001"},
        {"a/b deploy", "001001"},
        {"DEPLOY/x", "001101"},
        {"eerror:traceback deploy/", "011111"},
    };
    for (const auto& [text, expected] : cases) {
        ScannedOwners case_blind;
        const ScannedOwners found = scanner.scan(text, &case_blind);
        EXPECT_EQ(found, scanner.scan(text)) << text;
        std::string told;
        for (std::size_t i = 0; i < owners.size(); ++i) told += case_blind.test(i) ? '1' : '0';
        EXPECT_EQ(told, expected) << text;
    }
}

TEST(SliceLiteralScanner, LiteralsOfOneByte) {
    static constexpr std::string_view kQ[] = {"q"};
    static constexpr std::string_view kZ[] = {"Z"};
    static constexpr std::string_view kColon[] = {":", "::"};
    const std::vector<ClaimLiterals> owners = {ClaimLiterals::any_case_blind(kQ), ClaimLiterals::any_of(kZ),
                                               ClaimLiterals::any_of(kColon)};
    const SliceLiteralScanner scanner(owners);
    const struct {
        std::string_view text;
        std::string_view owners;
    } cases[] = {{"", "000"}, {"Q", "100"}, {"q", "100"}, {"z", "000"}, {"Z", "010"},
                 {"a:b", "001"}, {"qZ:", "111"}, {"the end is Q", "100"}};
    for (const auto& c : cases) {
        const ScannedOwners scanned = scanner.scan(c.text);
        std::string found;
        for (std::size_t i = 0; i < owners.size(); ++i) found += scanned.test(i) ? '1' : '0';
        EXPECT_EQ(found, c.owners) << c.text;
    }
    // Literals of one byte only: no automaton to run.
    const SliceLiteralScanner bytes_only(std::vector<ClaimLiterals>{ClaimLiterals::any_of(kZ)});
    EXPECT_TRUE(bytes_only.scan("aZ").test(0));
    EXPECT_FALSE(bytes_only.scan("az").test(0));
}

TEST(SliceLiteralScanner, OneLiteralRepeatedThroughALargeTextIsFound) {
    const SliceLiteralScanner scanner(kOwners);
    std::string text;
    text.reserve(10 << 20);
    while (text.size() < (10u << 20)) text += "error:";
    EXPECT_EQ(found_owners(scanner.scan(text)), "10101");
    std::string letters(10u << 20, 'e');  // a prefix of a literal throughout, never the literal
    EXPECT_EQ(found_owners(scanner.scan(letters)), "00100");
}

// The search one literal after the other, used where a few owners declare a few literals, finds
// the same owners as the scanner.
TEST(ClaimLiterals, OccurInAgreesWithTheScanner) {
    const SliceLiteralScanner scanner(kOwners);
    const std::string_view texts[] = {
        "",           "nothing here",   "x error: y",         "x ERROR: y",  "Fatal",        "at the end FATAL",
        "TRACEBACK",  "tRaCeBaCk",      "\xC5\xBF" "ELECT",   "select",      "a/b",          "error:traceback/",
        "erro",       "eerror:",        "Traceback (most",    "FATA",        "\xC5\xBF" "elec",
    };
    for (const std::string_view text : texts) {
        const ScannedOwners scanned = scanner.scan(text);
        for (std::size_t i = 0; i < kOwners.size(); ++i) {
            EXPECT_EQ(kOwners[i].occur_in(text), scanned.test(i)) << "owner " << i << " in " << text;
        }
    }
}

TEST(SliceLiteralScanner, SameDeclarationsShareOneScanner) {
    EXPECT_EQ(SliceLiteralScanner::shared(kOwners), SliceLiteralScanner::shared(kOwners));
    const std::vector<ClaimLiterals> other = {ClaimLiterals::any_of(kSlash)};
    EXPECT_NE(SliceLiteralScanner::shared(kOwners), SliceLiteralScanner::shared(other));
}

// Every occurrence of the literals of `owner`, as LiteralMatcher finds them over that list alone.
std::vector<LiteralOccurrence> occurrences_alone(const ClaimLiterals& owner, std::string_view text) {
    const LiteralMatcher alone(owner.case_blind, LiteralMatcherOptions{LiteralMatchKind::Standard, true});
    std::vector<LiteralOccurrence> found;
    alone.for_each_occurrence(text, [&](std::size_t literal, std::size_t end) {
        found.push_back({static_cast<std::uint32_t>(literal), end});
    });
    return found;
}

std::string listed(const std::vector<LiteralOccurrence>& occurrences) {
    std::string out;
    for (const LiteralOccurrence& o : occurrences) out += std::to_string(o.literal) + "@" + std::to_string(o.end) + " ";
    return out;
}

// The scan over every plugin's literals records the redaction rules' literals where a scan of
// those alone finds them, overlapping ones, case variants and letters beyond ASCII included, in
// the same order; those are what the privacy plugin's claim then reads.
TEST(SliceLiteralScanner, RecordsTheOccurrencesOfOneOwnerAsAScanOfItsLiteralsAlone) {
    const PluginList plugins = default_plugins();
    std::vector<ClaimLiterals> owners;
    std::optional<std::size_t> privacy;
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        owners.push_back(plugins[i]->claim_literals());
        if (plugins[i]->redaction_rules() != nullptr) privacy = i;
    }
    ASSERT_TRUE(privacy);
    const SliceLiteralScanner scanner(owners, privacy);
    ASSERT_TRUE(scanner.records());
    std::mt19937 random(7);
    const std::string_view pieces[] = {"SECRET_ACCESS_KEY=", "secret_key", "postgres://", "postgresql://u:p@h/",
                                       "Token", "--password", "api_key", "\\u0070assword", ":\\/\\/",
                                       "\xC5\xBF" "ecret", "\xE2\x84\xAA" "ey", "openai_api_key", "error: ",
                                       "at x.y(Z.java:1)", " ", "\n", "eyJhbGci", "ghp_", "AKIA"};
    std::vector<std::string> texts = {"", "no literal here", "keykeykey", "mongodb+srv://user:pw@host"};
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (int k = random() % 12; k >= 0; --k) text += pieces[random() % std::size(pieces)];
        texts.push_back(std::move(text));
    }
    LiteralOccurrences recorded{{{9, 9}}, false};  // a scan empties it first
    for (const std::string& text : texts) {
        const ScannedOwners scanned = scanner.scan(text, nullptr, &recorded);
        const std::vector<LiteralOccurrence> alone = occurrences_alone(owners[*privacy], text);
        EXPECT_TRUE(recorded.complete) << text;
        EXPECT_EQ(listed(alone), listed(recorded.found)) << text;
        EXPECT_EQ(!alone.empty(), scanned.test(*privacy)) << text;
    }
    // A text dense with them is not recorded at all (and its owner is still found).
    std::string dense;
    for (std::size_t i = 0; i <= LiteralOccurrences::kMaxRecorded; ++i) dense += "key ";
    EXPECT_TRUE(scanner.scan(dense, nullptr, &recorded).test(*privacy));
    EXPECT_FALSE(recorded.complete);
    EXPECT_TRUE(recorded.found.empty());
    dense.resize(dense.size() - 4);
    scanner.scan(dense, nullptr, &recorded);
    EXPECT_TRUE(recorded.complete);
    EXPECT_EQ(LiteralOccurrences::kMaxRecorded, recorded.found.size());
}

// An owner whose occurrences the automaton cannot all give (an exact literal, a literal of one
// byte, two literals alike but for their case) has none recorded.
TEST(SliceLiteralScanner, RecordsOnlyWhatTheAutomatonFindsWhole) {
    constexpr std::string_view kAlike[] = {"Token", "tOKEN"};
    constexpr std::string_view kWords[] = {"token", "secret"};
    for (const ClaimLiterals& owner : {ClaimLiterals::any_of(kErrorWords), ClaimLiterals::any_case_blind(kSlash),
                                       ClaimLiterals::any_case_blind(kAlike), ClaimLiterals::always_asked()}) {
        const std::vector<ClaimLiterals> owners = {ClaimLiterals::any_of(kErrorWords), owner};
        EXPECT_FALSE(SliceLiteralScanner(owners, 1).records());
    }
    const std::vector<ClaimLiterals> owners = {ClaimLiterals::any_of(kErrorWords), ClaimLiterals::any_case_blind(kWords)};
    EXPECT_TRUE(SliceLiteralScanner(owners, 1).records());
    EXPECT_FALSE(SliceLiteralScanner(owners).records());
    LiteralOccurrences recorded{{{1, 1}}, true};
    SliceLiteralScanner(owners).scan("a token", nullptr, &recorded);
    EXPECT_EQ(1u, recorded.found.size());  // left as it was: nothing is recorded
}

// The handed-over occurrences stand only for the very text and list they were found in, only
// while their scope lives, and only when complete; an inner scope hides an outer one until it ends.
TEST(ScannedLiterals, StandForTheirOwnTextAndListWhileTheirScopeLives) {
    constexpr std::string_view kWords[] = {"token", "secret"};
    constexpr std::string_view kOther[] = {"token", "secret"};
    const std::string text = "a token and a secret";
    const std::string copy = text;
    const LiteralOccurrences outer_found{{{0, 7}, {1, 20}}, true};
    const LiteralOccurrences inner_found{{{0, 7}}, true};
    const LiteralOccurrences incomplete{{}, false};
    EXPECT_EQ(nullptr, ScannedLiterals::of(text, kWords));
    {
        const ScannedLiterals outer(text, kWords, outer_found);
        EXPECT_EQ(&outer_found, ScannedLiterals::of(text, kWords));
        EXPECT_EQ(nullptr, ScannedLiterals::of(copy, kWords));
        EXPECT_EQ(nullptr, ScannedLiterals::of(std::string_view(text).substr(0, 7), kWords));
        EXPECT_EQ(nullptr, ScannedLiterals::of(text, kOther));
        {
            const ScannedLiterals inner(std::string_view(text).substr(0, 7), kWords, inner_found);
            EXPECT_EQ(nullptr, ScannedLiterals::of(text, kWords));
            EXPECT_EQ(&inner_found, ScannedLiterals::of(std::string_view(text).substr(0, 7), kWords));
        }
        EXPECT_EQ(&outer_found, ScannedLiterals::of(text, kWords));
        {
            const ScannedLiterals dense(text, kWords, incomplete);
            EXPECT_EQ(nullptr, ScannedLiterals::of(text, kWords));
        }
    }
    EXPECT_EQ(nullptr, ScannedLiterals::of(text, kWords));
}

// Checks, for one text, that every plugin that claims it is asked, and that the candidates the
// dispatcher collects with skipping are those of asking every plugin, in the same order and with
// the same confidences (so their ranking is the same as well); and that every plugin that finds
// an envelope around it is asked to unwrap it.
class ClaimCheck {
public:
    ClaimCheck() : dispatcher_(default_plugins(), true) {}

    void check(std::string_view text, const std::string& what) {
        const Slice slice = make_slice(text);
        const ScannedOwners scanned = dispatcher_.scan_claim_literals(text);
        std::vector<std::pair<std::string_view, float>> asked_all;
        const PluginList& plugins = dispatcher_.plugins();
        for (std::size_t i = 0; i < plugins.size(); ++i) {
            const auto [claims, confidence] = plugins[i]->can_handle(slice);
            if (!claims) continue;
            EXPECT_TRUE(dispatcher_.asks(i, scanned)) << plugins[i]->name() << " claims " << what;
            if (plugins[i]->name() != kPrivacyPluginName && !std::isnan(confidence)) {
                asked_all.emplace_back(plugins[i]->name(), confidence);
            }
        }
        std::vector<std::pair<std::string_view, float>> skipped;
        for (const PluginCandidate& c : dispatcher_.collect_plugin_candidates(slice)) {
            skipped.emplace_back(c.plugin->name(), c.confidence);
        }
        EXPECT_EQ(skipped, asked_all) << what;

        const ScannedOwners envelopes = dispatcher_.scan_envelope_literals(text);
        const ScannedOwners envelopes_by_claims = dispatcher_.scan_envelope_literals(text, &scanned);
        const std::span<const std::size_t> unwrapping = dispatcher_.unwrapping_plugins();
        for (std::size_t i = 0; i < plugins.size(); ++i) {
            if (plugins[i]->unwrap_envelope(text)) {
                EXPECT_TRUE(std::find(unwrapping.begin(), unwrapping.end(), i) != unwrapping.end())
                    << plugins[i]->name() << " unwraps " << what;
                EXPECT_TRUE(dispatcher_.asks(i, envelopes)) << plugins[i]->name() << " unwraps " << what;
                EXPECT_TRUE(dispatcher_.asks(i, envelopes_by_claims)) << plugins[i]->name() << " unwraps " << what;
            }
        }
    }

private:
    PluginDispatcher dispatcher_;
};

// Every fixture file under tests/data, with its lines as the slicer reads them.
struct Fixture {
    std::string name;
    std::string text;
    std::vector<std::string> lines;
};

std::vector<Fixture> all_fixtures() {
    std::vector<Fixture> fixtures;
    for (const std::filesystem::path& file : testing_support::all_fixture_files()) {
        Fixture f{file.string(), testing_support::read_file_bytes(file), {}};
        for (std::string_view line : lines(f.text)) f.lines.emplace_back(line);
        fixtures.push_back(std::move(f));
    }
    return fixtures;
}

// A fixture's text and the slices the pipeline would cut of it: its paragraphs and its lines
// (the first few hundred of a long file).
TEST(ClaimLiterals, SkippingNeverChangesAClaimOnTheFixtures) {
    constexpr std::size_t kLinesPerFile = 300;
    constexpr std::size_t kWholeTextBytes = 256 * 1024;
    const std::vector<Fixture> fixtures = all_fixtures();
    ASSERT_FALSE(fixtures.empty());
    ClaimCheck check;
    for (const Fixture& f : fixtures) {
        check.check(std::string_view(f.text).substr(0, kWholeTextBytes), f.name);
        std::string paragraph;
        for (std::size_t i = 0; i < f.lines.size() && i < kLinesPerFile; ++i) {
            const std::string& line = f.lines[i];
            check.check(line, f.name + " line " + std::to_string(i + 1));
            if (!line.empty()) {
                if (!paragraph.empty()) paragraph += '\n';
                paragraph += line;
            } else if (!paragraph.empty()) {
                check.check(paragraph, f.name + " paragraph before line " + std::to_string(i + 1));
                paragraph.clear();
            }
        }
        if (!paragraph.empty()) check.check(paragraph, f.name + " last paragraph");
    }
}

// A dispatch given a scan made ahead answers as one that scans: the scan serves its own text
// only, and not a slice whose terminal escapes the dispatch removes first.
TEST(PluginDispatcher, AScanMadeAheadServesOnlyItsOwnText) {
    constexpr std::size_t kTextBytes = 2048;
    PluginDispatcher dispatcher(default_plugins(), true);
    std::vector<std::string> texts = {"password=hunter2 and token: abcdefabcdef0123456789\n",
                                      "\x1b[31merror\x1b[0m: build failed\nmain.c:3:1: error: x\n"};
    for (const Fixture& f : all_fixtures()) texts.push_back(f.text.substr(0, kTextBytes));
    SliceScan other;
    dispatcher.scan_slice("gcc -c main.c\n", other);
    const auto dispatched = [&](const std::string& text, const SliceScan* ahead) {
        testing_support::TestContext context;
        StickySlot sticky;
        PreferredNames preferred{[] { return std::span<const std::string_view>(); }};
        const PluginOutput output = dispatcher.dispatch_preferring(make_slice(text), preferred, context.ctx, sticky,
                                                                   ahead);
        return std::string(output.plugin_name.value_or("-")) + "|" + std::string(output.parse_tier) + "|" +
               testing_support::joined_text(output);
    };
    for (const std::string& text : texts) {
        const std::string scanned = dispatched(text, nullptr);
        SliceScan own;
        dispatcher.scan_slice(text, own);
        EXPECT_EQ(dispatched(text, &own), scanned) << text.substr(0, 200);
        EXPECT_EQ(dispatched(text, &other), scanned) << text.substr(0, 200);
    }
}

// A scan made ahead records the privacy literals' occurrences in the thread's reused list; a scan
// made while it waits, and dispatches in between, use lists of their own, so the first scan's
// occurrences are still its text's when its dispatch reads them.
TEST(PluginDispatcher, AScanMadeAheadKeepsItsOccurrencesThroughNestedScansAndDispatches) {
    PluginDispatcher dispatcher(default_plugins(), true);
    const std::string first_text = "password=hunter2 and token: abcdefabcdef0123456789\n";
    const std::string nested_text = "api_key: 0123456789abcdef secret=swordfish passwd\n";
    const auto pairs = [](const LiteralOccurrences& occurrences) {
        std::vector<std::pair<std::uint32_t, std::size_t>> out;
        for (const LiteralOccurrence& o : occurrences.found) out.emplace_back(o.literal, o.end);
        return out;
    };
    const auto dispatched = [&](const std::string& text, const SliceScan* ahead) {
        testing_support::TestContext context;
        StickySlot sticky;
        PreferredNames preferred{[] { return std::span<const std::string_view>(); }};
        return testing_support::joined_text(
            dispatcher.dispatch_preferring(make_slice(text), preferred, context.ctx, sticky, ahead));
    };
    SliceScan first;
    dispatcher.scan_slice(first_text, first);
    ASSERT_TRUE(first.privacy_occurrences.holds_thread_list());
    ASSERT_TRUE(first.privacy_occurrences.get().complete);
    const auto recorded = pairs(first.privacy_occurrences.get());
    ASSERT_FALSE(recorded.empty());
    {
        SliceScan nested;
        dispatcher.scan_slice(nested_text, nested);
        EXPECT_FALSE(nested.privacy_occurrences.holds_thread_list());
        EXPECT_FALSE(pairs(nested.privacy_occurrences.get()).empty());
        EXPECT_EQ(dispatched(nested_text, &nested), dispatched(nested_text, nullptr));
    }
    EXPECT_EQ(pairs(first.privacy_occurrences.get()), recorded);
    EXPECT_EQ(dispatched(first_text, &first), dispatched(first_text, nullptr));
    EXPECT_EQ(pairs(first.privacy_occurrences.get()), recorded);
}

// Runs of consecutive lines of one fixture, lines of different fixtures mixed, and short texts
// made of pieces of the plugins' literals, bytes and white space.
TEST(ClaimLiterals, SkippingNeverChangesAClaimOnRandomSlices) {
    const std::vector<Fixture> fixtures = all_fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::mt19937 random(20261212);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    ClaimCheck check;
    for (int round = 0; round < 1500; ++round) {
        const Fixture& f = fixtures[pick(fixtures.size())];
        if (f.lines.empty()) continue;
        const std::size_t first = pick(f.lines.size());
        const std::size_t count = 1 + pick(40);
        std::string text;
        for (std::size_t i = first; i < f.lines.size() && i < first + count; ++i) text += f.lines[i] + "\n";
        check.check(text, f.name + " from line " + std::to_string(first + 1));
    }
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        for (std::size_t n = 1 + pick(12); n > 0; --n) {
            const Fixture& f = fixtures[pick(fixtures.size())];
            if (!f.lines.empty()) text += f.lines[pick(f.lines.size())] + (pick(4) == 0 ? "\r\n" : "\n");
        }
        check.check(text, "mixed lines: " + text.substr(0, 200));
    }
    const std::vector<std::string_view> pieces = {
        "error", ":", " ", "\n", "\t", "at ", "(", ")", "/", "\\", "{", "}", "[", "]", "\"", "=", "-", "--- ",
        "TASK", "Step 1/2 : ", "Jan 12 10:00:01 host app[12]: ", ".py\", line ", "Traceback", "diff --git",
        "@@ -1 +1 @@", "<a>", "</a>", "SELECT", "sElEcT", "\x1b[31m", "\xC5\xBF", "\xE2\x84\xAA", "0123", "x",
        "$ ", "# ", "key", "token", "Error: ", "Exception", "Caused by:", "CS0103", ".java:", "Downloading from",
        "VITE v", "dist/", "::group::", "protoc", "<testsuite", "\"runs\"", "Task :", "%", "\r",
        "2024-05-01T10:00:00.1234567Z ", "2024-05-01T10:00:00Z ", "[Pipeline] ", "\"textPayload\": ", "timestamp,"};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (std::size_t n = 1 + pick(20); n > 0; --n) text += pieces[pick(pieces.size())];
        check.check(text, "pieces: " + text);
    }
}

// Texts near the claims of plugins asked only about texts with a few literals: Markdown
// (headings, links, images, list items, and what falls just short of them), container output
// (pod references, ids, keywords, JSON log keys), directory listings (entries opening with a date)
// .NET (stack frames after any white space, build errors) and database logs (PostgreSQL, MySQL,
// Redis and MongoDB lines).
TEST(ClaimLiterals, SkippingNeverChangesAClaimNearItsFewLiterals) {
    std::mt19937 random(60);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::vector<std::string_view> pieces = {
        "# ", "#", "## ", "\n", "\r\n", " ", "- ", "* ", "1. ", "[text]", "[", "]", "(", ")", "](http", "](",
        "http://a.io/x", "https://b.io", "![alt]", "!", "word", "kube-system/", "web/", "coredns-5d78c9869d-x7k2p",
        "api-7d4b9c8f6d-", "x2k9p", "-", "/", "0123456789ab", "4b8c0e2f6a1d", "{", "\"message\": \"m\"",
        "\"logGroup\"", "\"stream\"", "Container ID", "IMAGE", "NAMES", "docker build", "Step 1/2 : ",
        "service/web", "kubectl apply", "$ ", "\t", "\xC2\xA0", "2024-05-01 10:00:00  1234 a.txt\n",
        "2024-05-01 10:00:00\t7 dir/b\n", "2024-05-01 10:00:00\t7 dir/b\n", "   ", "at", "   at ",
        "\xE2\x80\x83", "\xE3\x80\x80", "\xE1\x9A\x80", "\xC2\x85", "\v", "\f", "Foo.Bar(", "String[] args)",
        " in C:\\a.cs:line 3", "Foo.cs(3,5): error CS0103: x", "):", "error", "CS0103", "System."};
    ClaimCheck check;
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        for (std::size_t n = 1 + pick(14); n > 0; --n) text += pieces[pick(pieces.size())];
        check.check(text, "pieces: " + text);
    }
    // Lines, most of them whole listing entries or frames, the others pieces.
    const std::vector<std::string_view> lines = {
        "2024-05-01 10:00:00  1234 a.txt", "  2024-05-01 10:00:00 0 b", "   at App.Main(String[] args)",
        "\xC2\xA0" "at\xE2\x80\x83X.Y()", "2024-05-01 10:00:00.123 UTC [42] LOG:  duration: 1.5 ms  statement: x",
        "2024-05-01T10:00:00.123456Z 7 [Note] ready", "1234:M 12 Jan 2024 10:00:00.123 * Ready",
        "\xD9\xA1:S 1 Jan 2024 10:00:00.123 # x", "{\"t\":{\"$date\":\"x\"},\"s\":\"I\",\"c\":\"NET\",\"msg\":\"m\"}",
        "x \"ctx\": \"conn1\" y \"msg\": \"m\""};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t n = 1 + pick(10); n > 0; --n) {
            text += pick(3) == 0 ? std::string(pieces[pick(pieces.size())]) : std::string(lines[pick(lines.size())]);
            text += pick(4) == 0 ? "\r\n" : "\n";
        }
        check.check(text, "lines: " + text);
    }
}

}  // namespace
}  // namespace brevora
