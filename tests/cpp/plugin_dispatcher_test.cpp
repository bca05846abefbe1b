/*
 * Drives the plugin dispatcher with scripted plugins that act out one behaviour each and record
 * what they were asked and given, so a test can check the path a slice took as well as its output.
 * A slice has its escapes removed, is offered to the sticky plugin, may be skipped for want of a
 * keyword, and is then ranked and run, after which chained plugins rewrite the text tokens. The
 * parse tier and reason name the path taken. Failure counts live in the dispatcher and the sticky
 * name in a slot that outlasts a dispatch, so tests reset the slot when they need ranking again.
 */
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/execution_error.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::TestContext;

// Diagnostics are matched on their target too: in the cases below, caught exceptions are logged
// under the isolation target, while execution errors, failure counts and duplicate names come
// under the dispatcher's.
constexpr std::string_view kDispatcherTarget = "brevora::core::plugin_dispatcher::methods";
constexpr std::string_view kIsolationTarget = "brevora::core::error_isolation::methods";

// What a test plugin does when it runs.
enum class Act {
    Wrap,            // one Text token "name(text)"
    ThrowRuntime,    // std::runtime_error("boom")
    ThrowExecution,  // ExecutionError::other("boom")
    ThrowInt,        // a payload that is not text
    ThrowLiteral,    // a string literal
    FailTwice,       // ThrowRuntime on its first two runs, then Wrap
    DictRefOnly,     // one DictRef token "$M1"
    TextAndMarker,   // a Text of 60 bytes and a Marker with a 10-byte value
    Empty,           // no tokens at all
    Inflate,         // a Text token ten times the input
    ClaimThrows,     // can_handle throws std::logic_error, as a checked slice that cuts a character does
    Same,            // one Text token, the slice's text as it came
};

// The plugin interface is const and one test calls it from eight threads, so what is recorded sits
// in mutable members behind a mutex or in an atomic. Names, chain entries and literals are views
// that the plugin does not own; what they point to must outlive it.
class TestPlugin final : public Plugin {
public:
    TestPlugin(std::string_view name, std::uint8_t priority, float confidence, Act act = Act::Wrap,
               std::vector<std::string_view> chain = {}, bool claims = true)
        : name_(name), priority_(priority), confidence_(confidence), act_(act), chain_(std::move(chain)),
          claims_(claims) {}

    // Test plugins all report the same type, so nothing but their names and places in the list
    // tells them apart.
    std::type_index type_id() const override { return typeid(TestPlugin); }
    std::string_view name() const override { return name_; }
    std::uint8_t priority() const override { return priority_; }
    // The question is recorded before the throw, so a claim that fails still counts as asked;
    // tests compare seen() sizes to tell whether an answer was reused. The text is copied into a
    // string because the slice only views it.
    std::pair<bool, float> can_handle(const Slice& slice) const override {
        {
            std::lock_guard lock(mutex_);
            seen_.emplace_back(slice.text.view());
            // Counts the entries of the slice's line table: "one\ntwo\r\nthree\n" gives 3, as CRLF
            // holds a single line feed.
            seen_tables_.push_back(line_feeds(slice).size());
        }
        if (act_ == Act::ClaimThrows) throw std::logic_error("cut inside a character");
        return {claims_, confidence_};
    }
    PluginOutput compress(const Slice& slice, PluginCallContext&) const override {
        const std::string text(slice.text.view());
        {
            std::lock_guard lock(mutex_);
            seen_ids_.push_back(slice.id);
            seen_positions_.push_back({slice.start_offset, slice.start_line, slice.end_line, slice.kind});
        }
        // Counted before the switch, so runs that throw are included. fetch_add returns the count
        // before this run: FailTwice throws at 0 and 1 and goes on to wrap from 2.
        const int run = runs_.fetch_add(1);
        switch (act_) {
            case Act::ThrowRuntime: throw std::runtime_error("boom");
            case Act::ThrowExecution: throw ExecutionError::other("boom");
            case Act::ThrowInt: throw 42;
            case Act::ThrowLiteral: throw "literal boom";
            case Act::FailTwice:
                if (run < 2) throw std::runtime_error("not yet");
                break;
            case Act::DictRefOnly: return PluginOutput{{Token::make_dict_ref("$M1")}, std::nullopt, name_};
            // The sizes matter to the effect test: 60 bytes of text plus a marker estimated at its
            // 10-byte value and 4 more come to 74 per run.
            case Act::TextAndMarker:
                return PluginOutput{{Token::make_text(std::string(60, 't')),
                                     Token::make_marker(MarkerKind::LogLine, std::string(10, 'm'))},
                                    std::map<std::string, std::string>{{"own", "meta"}}, name_};
            case Act::Empty: return PluginOutput{{}, std::nullopt, name_};
            case Act::Inflate: {
                std::string big;
                for (int i = 0; i < 10; ++i) big += text;
                return PluginOutput{{Token::make_text(big)}, std::nullopt, name_};
            }
            case Act::Same: return PluginOutput{{Token::make_text(text)}, std::nullopt, name_};
            // Wrap, ClaimThrows and a FailTwice past its second run leave the switch and share the
            // wrapping return below. The nesting of names in the text then shows which plugins
            // ran, and in what order.
            case Act::Wrap:
            case Act::ClaimThrows: break;
        }
        return PluginOutput{{Token::make_text(fmt::format("{}({})", name_, text))},
                            std::map<std::string, std::string>{{"own", std::string(name_)}}, name_};
    }
    // Both entry points end in compress, so runs and slices are recorded alike whichever one the
    // dispatcher calls.
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }
    std::vector<std::string_view> chain_plugins() const override { return chain_; }
    // With no literals declared the plugin is asked about any slice, so tests that do not care
    // about literals need not set them.
    ClaimLiterals claim_literals() const override {
        return literals_.empty() ? ClaimLiterals::always_asked() : ClaimLiterals::any_of(literals_);
    }
    // Declares that the plugin claims only texts holding one of `literals` (before the dispatcher
    // is built).
    void declare_literals(std::span<const std::string_view> literals) { literals_ = literals; }

    int runs() const { return runs_.load(); }
    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // The line feeds of each slice it was asked about, as the slice's line table holds them.
    std::vector<std::size_t> seen_tables() const {
        std::lock_guard lock(mutex_);
        return seen_tables_;
    }
    std::vector<std::uint64_t> seen_ids() const {
        std::lock_guard lock(mutex_);
        return seen_ids_;
    }
    // Offset, first and last line and kind of each slice given to compress.
    using Position = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, SliceType>;
    std::vector<Position> seen_positions() const {
        std::lock_guard lock(mutex_);
        return seen_positions_;
    }

private:
    std::string_view name_;
    std::uint8_t priority_;
    float confidence_;
    Act act_;
    std::vector<std::string_view> chain_;
    bool claims_;
    std::span<const std::string_view> literals_;
    mutable std::atomic<int> runs_{0};
    mutable std::mutex mutex_;
    mutable std::vector<std::string> seen_;
    mutable std::vector<std::size_t> seen_tables_;
    mutable std::vector<std::uint64_t> seen_ids_;
    mutable std::vector<Position> seen_positions_;
};

// Builds a dispatcher over test plugins and keeps typed pointers to them.
struct Fixture {
    // The member initialiser calls make_list, which already writes to `typed` before the
    // dispatcher exists. This works because of the order in which the members are declared.
    template <class... Plugins>
    explicit Fixture(bool catch_failures, Plugins... plugins) : dispatcher(make_list(std::move(plugins)...), catch_failures) {}

    // The comma fold adds the plugins from left to right, so typed[i] is the plugin registered
    // i-th, which the tie-breaking tests depend on. An initialiser list would not do, since its
    // elements can't be moved out and unique_ptr can't be copied.
    template <class... Plugins>
    PluginList make_list(Plugins... plugins) {
        PluginList list;
        (add(list, std::move(plugins)), ...);
        return list;
    }
    // The raw pointer has to be taken before the move, which leaves `plugin` null. It stays usable
    // for as long as the dispatcher's list keeps the plugin alive.
    void add(PluginList& list, std::unique_ptr<TestPlugin> plugin) {
        typed.push_back(plugin.get());
        list.push_back(std::move(plugin));
    }

    // Successive calls share the fixture's context and sticky slot, like slices of one run: a
    // plugin that succeeded on one call may be tried first on the next.
    PluginOutput dispatch(std::string_view text, std::vector<std::string_view> preferred = {}) {
        return dispatcher.dispatch(make_slice(text), preferred, context.ctx, sticky);
    }

    // Must stay declared before `dispatcher`. Members are initialised in declaration order, and
    // make_list pushes into this vector while the dispatcher is being built; the other way round
    // it would write to a vector not yet constructed.
    std::vector<TestPlugin*> typed;
    PluginDispatcher dispatcher;
    TestContext context;
    StickySlot sticky;
};

// Builds a plugin that claims what it is asked about. Tests that need a declining one call
// make_unique themselves to reach the last constructor argument.
std::unique_ptr<TestPlugin> plugin(std::string_view name, std::uint8_t priority, float confidence,
                                   Act act = Act::Wrap, std::vector<std::string_view> chain = {}) {
    return std::make_unique<TestPlugin>(name, priority, confidence, act, std::move(chain));
}

// Tier and reason are fields of the output, other keys live in the optional metadata map. The two
// placeholders keep an output with no map apart from a map without the key, so a failed
// expectation tells which it was.
std::string meta(const PluginOutput& output, const std::string& key) {
    if (key == "parse_tier") return std::string(output.parse_tier);
    if (key == "parse_reason") return std::string(output.parse_reason);
    if (!output.metadata) return "<none>";
    auto it = output.metadata->find(key);
    return it == output.metadata->end() ? "<absent>" : it->second;
}

void expect_tier(const PluginOutput& output, std::string_view tier, std::string_view reason) {
    EXPECT_EQ(meta(output, "parse_tier"), tier);
    EXPECT_EQ(meta(output, "parse_reason"), reason);
}

// GoogleTest builds this object anew for each test and before its body, so the recorder is in
// place when a dispatcher logs from its constructor, as it does for duplicate names.
class DiagnosticsTest : public ::testing::Test {
protected:
    testing_support::EventRecorder recorder;
};

// The two texts differ by one byte around the limit: 999 bytes without a keyword are skipped, 1000
// go to ranking. The first call leaves the sticky slot empty, as no plugin ran, which is why the
// second reports plugin_match and not sticky_plugin.
TEST(PluginDispatcher, QuickSkipAppliesBelowOneThousandBytesWithoutKeywords) {
    const std::string short_text(999, 'x');
    const std::string long_text(1000, 'x');
    Fixture f(true, plugin("claims", 10, 0.9f));

    PluginOutput skipped = f.dispatch(short_text);
    expect_tier(skipped, "passthrough", "quick_skip_no_keyword");
    EXPECT_EQ(joined_text(skipped), short_text);
    EXPECT_FALSE(skipped.plugin_name.has_value());
    EXPECT_EQ(f.typed[0]->runs(), 0);
    EXPECT_TRUE(f.typed[0]->seen().empty());  // not even asked

    PluginOutput ranked = f.dispatch(long_text);
    expect_tier(ranked, "full", "plugin_match");
    EXPECT_EQ(ranked.plugin_name, "claims");
    EXPECT_EQ(meta(ranked, "own"), "claims");  // the plugin's own metadata stays
}

// Every plugin asked about a slice reads its lines from one table of the text it is given: the
// slice's text as it came, or with its terminal escapes removed.
TEST(PluginDispatcher, PluginsReadTheLinesOfTheirTextFromOneTable) {
    for (const std::string text : {"error: one\ntwo\r\nthree\n", "\x1b[31merror:\x1b[0m one\ntwo\r\nthree\n"}) {
        Fixture f(true, std::make_unique<TestPlugin>("first", 10, 0.5f, Act::Wrap, std::vector<std::string_view>{}, false),
                  plugin("second", 10, 0.9f));
        // The first plugin declines, but ranking asks it all the same, so both plugins have a
        // record to compare. Its 0.5 would lose to 0.9 in any case.
        const PluginOutput output = f.dispatch(text);
        EXPECT_EQ(joined_text(output), "second(error: one\ntwo\r\nthree\n)");
        for (const auto* asked : {f.typed[0], f.typed[1]}) {
            EXPECT_EQ(asked->seen(), std::vector<std::string>{"error: one\ntwo\r\nthree\n"});
            EXPECT_EQ(asked->seen_tables(), std::vector<std::size_t>{3});
        }
    }
}

// Punctuation is part of a keyword: "Error:" counts and "Error happened" does not, "at x" counts
// through the space after "at" while a bare "at" does not. Letter case matters as well, as
// Traceback against traceback and SELECT against select show.
TEST(PluginDispatcher, KeywordsAreCaseSensitiveLiterals) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Error happened", false}, {"Error: happened", true},  {"ERROR WARNING", false},
        {"a.b", true},             {"plain words only", false}, {"Traceback", true},
        {"traceback", false},      {"at", false},              {"at x", true},
        {"x=1", true},             {"select all", false},      {"SELECT x", true},
        {"", false},               {"back\\slash", true},      {"under_score", true},
    };
    for (const auto& [text, ranked] : cases) {
        // A fresh fixture per text, because a plugin left in the sticky slot would be tried before
        // the keyword check and take even the texts that should be skipped.
        Fixture f(true, plugin("claims", 10, 0.9f));
        PluginOutput output = f.dispatch(text);
        EXPECT_EQ(meta(output, "parse_reason"), ranked ? "plugin_match" : "quick_skip_no_keyword") << text;
    }
}

// The comparison is strict: 0.1f is dropped and 0.100001f kept. NaN has to be dropped too, which a
// "greater than" test does by being false; a test that discards values at or below the floor would
// let it through. The colon in the text gets it past the keyword check.
TEST(PluginDispatcher, ConfidenceFloorDropsExactlyOneTenth) {
    struct Case {
        float confidence;
        bool kept;
    };
    const std::vector<Case> cases = {{0.1f, false},
                                     {0.11f, true},
                                     {0.0f, false},
                                     {-1.0f, false},
                                     {std::nanf(""), false},
                                     {std::numeric_limits<float>::infinity(), true},
                                     {0.100001f, true}};
    for (const Case& c : cases) {
        Fixture f(true, plugin("p", 10, c.confidence));
        PluginOutput output = f.dispatch("key: value");
        EXPECT_EQ(meta(output, "parse_reason"), c.kept ? "plugin_match" : "no_plugin_candidate") << c.confidence;
        if (!c.kept) {
            expect_tier(output, "passthrough", "no_plugin_candidate");
            EXPECT_EQ(joined_text(output), "key: value");
        }
    }
}

// The flag decides before the confidence does: a plugin that returns false with 0.99 never becomes
// a candidate, so the slice passes through as if the list were empty.
TEST(PluginDispatcher, DeclinedClaimIsIgnoredWhateverItsConfidence) {
    PluginList list;
    list.push_back(std::make_unique<TestPlugin>("declines", 10, 0.99f, Act::Wrap, std::vector<std::string_view>{},
                                                false));
    PluginDispatcher dispatcher(std::move(list), true);
    TestContext context;
    StickySlot sticky;
    const std::vector<std::string_view> none;
    expect_tier(dispatcher.dispatch(make_slice("a: b"), none, context.ctx, sticky), "passthrough",
                "no_plugin_candidate");
}

// Candidates at or below the floor go first. The rest are ordered by being preferred, then by
// higher confidence, lower priority number and earlier registration. The order within the
// preferred list carries no weight: with {"a", "b"} preferred, b wins on 0.6 against 0.3. A
// preferred plugin at 0.1 is still dropped.
TEST(PluginDispatcher, RankingOrder) {
    struct Case {
        std::string label;
        std::vector<std::tuple<std::string_view, std::uint8_t, float>> plugins;
        std::vector<std::string_view> preferred;
        std::string_view winner;
    };
    const std::vector<Case> cases = {
        {"higher confidence first", {{"a", 10, 0.5f}, {"b", 10, 0.8f}}, {}, "b"},
        {"equal confidence: lower priority first", {{"a", 90, 0.5f}, {"b", 80, 0.5f}}, {}, "b"},
        {"equal confidence and priority: registration order", {{"a", 80, 0.5f}, {"b", 80, 0.5f}}, {}, "a"},
        {"preferred 0.2 before non-preferred 0.9", {{"a", 10, 0.9f}, {"b", 200, 0.2f}}, {"b"}, "b"},
        {"preferred names keep confidence order", {{"a", 10, 0.3f}, {"b", 10, 0.6f}, {"c", 10, 0.9f}},
         {"a", "b"}, "b"},
        {"unregistered preferred names have no effect", {{"a", 10, 0.3f}, {"b", 10, 0.6f}}, {"zzz"}, "b"},
        {"preferred below the floor stays dropped", {{"a", 10, 0.3f}, {"b", 10, 0.1f}}, {"b"}, "a"},
    };
    for (const Case& c : cases) {
        PluginList list;
        for (const auto& [name, priority, confidence] : c.plugins) {
            list.push_back(std::make_unique<TestPlugin>(name, priority, confidence));
        }
        PluginDispatcher dispatcher(std::move(list), true);
        TestContext context;
        StickySlot sticky;
        PluginOutput output = dispatcher.dispatch(make_slice("x: y"), c.preferred, context.ctx, sticky);
        // The winner's name goes both into the output and into the sticky slot, where the next
        // slice would find it.
        EXPECT_EQ(output.plugin_name, c.winner) << c.label;
        EXPECT_EQ(sticky, c.winner) << c.label;
    }
}

// Names that the preferred-name tests below may prefer: those starting with "p".
bool starts_with_p(std::string_view name) noexcept { return name.starts_with('p'); }
// Lets any name through, including those nobody prefers; the expected order must follow the
// preferred list alone and not this filter.
bool any_name(std::string_view) noexcept { return true; }

TEST(PluginDispatcher, EveryCandidateRunsInRankOrder) {
    // Every candidate fails when run, so each runs in turn and the caught failures name them in
    // the order of the ranking.
    const auto run_order = [](std::vector<std::string_view> preferred, bool (*may_name)(std::string_view) noexcept) {
        // "g" sits below the floor at 0.05 and so appears in none of the expected orders. The
        // others share confidences and priorities in groups, so that each tie-break has something
        // to decide.
        Fixture f(true, plugin("a", 30, 0.5f, Act::ThrowRuntime), plugin("b", 20, 0.9f, Act::ThrowRuntime),
                  plugin("pc", 10, 0.5f, Act::ThrowRuntime), plugin("d", 10, 0.7f, Act::ThrowRuntime),
                  plugin("pe", 20, 0.9f, Act::ThrowRuntime), plugin("f", 10, 0.5f, Act::ThrowRuntime),
                  plugin("g", 10, 0.05f, Act::ThrowRuntime), plugin("pg", 30, 0.5f, Act::ThrowRuntime));
        // Two rounds leave every plugin that runs with two failures, one short of the three that
        // would blacklist it, so both rounds see the same candidates. No plugin succeeds, so the
        // sticky slot stays empty throughout.
        std::vector<std::string> order;
        // Twice on one dispatcher: answers it learnt on the first slice serve the second alike.
        for (int round = 0; round < 2; ++round) {
            const PreferredNames names{[&] { return std::span<const std::string_view>(preferred); }, may_name};
            f.dispatcher.dispatch_preferring(make_slice("x: y"), names, f.context.ctx, f.sticky);
            std::vector<std::string> ran;
            // Taking the failures also clears them, so each round reads its own; they come out in
            // the order in which the plugins first failed.
            for (const PluginFailureCount& failure : f.dispatcher.take_caught_failures()) ran.push_back(failure.first);
            if (round == 1) EXPECT_EQ(ran, order);
            order = std::move(ran);
        }
        return order;
    };
    using Names = std::vector<std::string>;
    // Without preferences: b and pe tie at 0.9 and priority 20, so b, registered first, leads; d
    // follows with 0.7. At 0.5, priority 10 puts pc and f before a and pg with 30, and
    // registration order settles each pair.
    EXPECT_EQ(run_order({}, nullptr), (Names{"b", "pe", "d", "pc", "f", "a", "pg"}));
    EXPECT_EQ(run_order({"pc", "pg", "a"}, nullptr), (Names{"pc", "a", "pg", "b", "pe", "d", "f"}));
    // starts_with_p rejects "a", yet "a" still ranks among the preferred names: the order is the
    // same as with no filter at all.
    EXPECT_EQ(run_order({"pc", "pg", "a"}, starts_with_p), (Names{"pc", "a", "pg", "b", "pe", "d", "f"}));
    EXPECT_EQ(run_order({"pc", "pg"}, any_name), (Names{"pc", "pg", "b", "pe", "d", "f", "a"}));
    EXPECT_EQ(run_order({"pe"}, starts_with_p), (Names{"pe", "b", "d", "pc", "f", "a", "pg"}));
}

// A thrown exception and a returned execution error are treated alike here: the next candidate in
// rank gets the slice. Only the one that succeeds reaches the sticky slot.
TEST(PluginDispatcher, FailedCandidatesFallThroughInRankOrder) {
    Fixture f(true, plugin("first", 10, 0.9f, Act::ThrowRuntime), plugin("second", 10, 0.8f, Act::ThrowExecution),
              plugin("third", 10, 0.7f));
    PluginOutput output = f.dispatch("x: y");
    EXPECT_EQ(output.plugin_name, "third");
    expect_tier(output, "full", "plugin_match");
    EXPECT_EQ(f.sticky, "third");
}

// A sticky plugin is used without ranking if its confidence is above 0.5, not at it. It is then
// preferred even to a plugin that would rank higher, here 0.6 over 0.9, and that other plugin does
// not run.
TEST(PluginDispatcher, StickyPluginNeedsMoreThanHalfConfidence) {
    // Exactly 0.5: not used as sticky plugin, but ranking still selects it.
    Fixture half(true, plugin("half", 10, 0.5f));
    half.sticky = "half";
    PluginOutput output = half.dispatch("x: y");
    expect_tier(output, "full", "plugin_match");
    EXPECT_EQ(output.plugin_name, "half");

    Fixture sure(true, plugin("ranked", 10, 0.9f), plugin("sticky", 10, 0.6f));
    sure.sticky = "sticky";
    output = sure.dispatch("no keyword at all");  // the sticky attempt precedes the quick skip
    expect_tier(output, "full", "sticky_plugin");
    EXPECT_EQ(output.plugin_name, "sticky");
    EXPECT_EQ(sure.sticky, "sticky");
    EXPECT_EQ(sure.typed[0]->runs(), 0);

    // An unknown sticky name is ignored.
    Fixture unknown(true, plugin("p", 10, 0.9f));
    unknown.sticky = "gone";
    // A name that finds no plugin does no harm: ranking takes over and its winner overwrites the
    // slot.
    EXPECT_EQ(meta(unknown.dispatch("x: y"), "parse_reason"), "plugin_match");
    EXPECT_EQ(unknown.sticky, "p");
}

// Stickiness outweighs rank: "low" at 0.7 keeps the slice although "high" would win with 0.9. On
// an empty slot the first success comes from ranking, and the same plugin then answers the next
// slice as sticky_plugin.
TEST(PluginDispatcher, RankingSelectionBecomesTheNextSticky) {
    Fixture f(true, plugin("low", 10, 0.7f), plugin("high", 10, 0.9f));
    f.sticky = "low";
    // The sticky plugin is tried first and handles both slices; the slot stays.
    expect_tier(f.dispatch("a: b"), "full", "sticky_plugin");
    EXPECT_EQ(f.sticky, "low");

    Fixture g(true, plugin("only", 10, 0.9f));
    EXPECT_FALSE(g.sticky.has_value());
    expect_tier(g.dispatch("a: b"), "full", "plugin_match");
    EXPECT_EQ(g.sticky, "only");
    expect_tier(g.dispatch("c: d"), "full", "sticky_plugin");
}

// An answer is reused if it was given and asked for again if it was lost to an exception. With
// "half", one question serves both the sticky attempt and the ranking; with "claimer", one
// dispatch makes two questions and two failures.
TEST(PluginDispatcher, AStickyPluginsAnswerServesTheRankingUnlessItFailed) {
    // Declined as sticky (not above one half), it is ranked on the answer it gave, once asked.
    Fixture f(true, plugin("half", 10, 0.5f), plugin("other", 20, 0.3f));
    f.sticky = "half";
    PluginOutput output = f.dispatch("x: y");
    expect_tier(output, "full", "plugin_match");
    EXPECT_EQ(output.plugin_name, "half");
    EXPECT_EQ(f.typed[0]->seen().size(), 1u);
    EXPECT_EQ(f.typed[1]->seen().size(), 1u);

    // A claim that fails as sticky is asked again by the ranking, and both failures count.
    Fixture g(true, plugin("claimer", 10, 0.9f, Act::ClaimThrows), plugin("steady", 20, 0.2f));
    g.sticky = "claimer";
    EXPECT_EQ(g.dispatch("x: y").plugin_name, "steady");
    EXPECT_EQ(g.typed[0]->seen().size(), 2u);
    EXPECT_EQ(g.dispatcher.take_caught_failures(), (std::vector<PluginFailureCount>{{"claimer", 2}}));
}

// One slice can run a broken plugin twice, since a failed sticky attempt does not take it out of
// the ranking that follows. The success of "works" then replaces it in the slot.
TEST(PluginDispatcher, FailingStickyPluginFallsBackToRanking) {
    Fixture f(true, plugin("broken", 10, 0.9f, Act::ThrowRuntime), plugin("works", 10, 0.8f));
    f.sticky = "broken";
    PluginOutput output = f.dispatch("a: b");
    EXPECT_EQ(output.plugin_name, "works");
    expect_tier(output, "full", "plugin_match");
    EXPECT_EQ(f.typed[0]->runs(), 2);  // once as sticky, once ranked
    EXPECT_EQ(f.sticky, "works");
}

TEST(PluginDispatcher, EscapeSequencesAreRemovedBeforePluginsSeeTheSlice) {
    Fixture f(true, plugin("p", 10, 0.9f));
    const std::string coloured = "\x1b[31merror:\x1b[0m bad";
    // Id, position and kind are set to unusual values to show that they survive the removal of
    // escapes: the plugin gets shorter text, but its offset and lines still refer to the slice as
    // it arrived.
    Slice slice = make_slice(coloured, 77);
    slice.start_offset = 40;
    slice.start_line = 5;
    slice.end_line = 6;
    slice.kind = SliceType::Paragraph;
    const std::vector<std::string_view> none;
    PluginOutput output = f.dispatcher.dispatch(slice, none, f.context.ctx, f.sticky);
    EXPECT_EQ(joined_text(output), "p(error: bad)");
    EXPECT_EQ(f.typed[0]->seen(), std::vector<std::string>{"error: bad"});
    EXPECT_EQ(f.typed[0]->seen_ids(), std::vector<std::uint64_t>{77});
    EXPECT_EQ(f.typed[0]->seen_positions(), (std::vector<TestPlugin::Position>{{40, 5, 6, SliceType::Paragraph}}));
    // "\x1b[31m" is 5 bytes and "\x1b[0m" is 4, hence 9. Reading the counter also resets it, so
    // the second call gives 0.
    EXPECT_EQ(f.dispatcher.take_escape_bytes(), 9u);
    EXPECT_EQ(f.dispatcher.take_escape_bytes(), 0u);

    // A passthrough also returns the stripped text.
    Fixture g(true);
    // With no plugins registered and no keyword in the text, the slice goes straight through, yet
    // the two 4-byte sequences are still removed and counted.
    PluginOutput passed = g.dispatch("\x1b[1mplain\x1b[0m");
    EXPECT_EQ(joined_text(passed), "plain");
    EXPECT_EQ(g.dispatcher.take_escape_bytes(), 8u);
}

// Degraded means that candidates existed and all failed, unlike passthrough, where nobody ran. The
// text survives as a single token without a plugin name, and the sticky slot keeps its old value,
// since it is written on success alone.
TEST(PluginDispatcher, EveryCandidateFailingDegradesToTheStrippedText) {
    Fixture f(true, plugin("a", 10, 0.9f, Act::ThrowRuntime), plugin("b", 10, 0.8f, Act::ThrowExecution));
    f.sticky = "previous";
    PluginOutput output = f.dispatch("\x1b[31mwarning:\x1b[0m x");
    expect_tier(output, "degraded", "plugin_failed");
    ASSERT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.tokens[0], Token::make_text("warning: x"));
    EXPECT_FALSE(output.plugin_name.has_value());
    EXPECT_EQ(f.sticky, "previous");
}

// The third failure tips the balance: is_blacklisted turns true at i == 2. From then on ranking
// finds no candidate, so the outcome changes from degraded to passthrough and the run count stops
// at 3.
TEST(PluginDispatcher, ThreeFailuresBlacklistAPluginForTheRestOfTheCall) {
    Fixture f(true, plugin("thrower", 10, 0.9f, Act::ThrowRuntime));
    for (int i = 0; i < 3; ++i) {
        expect_tier(f.dispatch("x: y"), "degraded", "plugin_failed");
        EXPECT_EQ(f.dispatcher.is_blacklisted("thrower"), i == 2);
    }
    PluginOutput output = f.dispatch("x: y");
    expect_tier(output, "passthrough", "no_plugin_candidate");
    EXPECT_EQ(joined_text(output), "x: y");
    EXPECT_EQ(f.typed[0]->runs(), 3);
    EXPECT_EQ(f.dispatcher.collect_plugin_candidates(make_slice("x: y")).size(), 0u);

    // The sticky attempt still runs a blacklisted plugin, and its count keeps growing.
    f.sticky = "thrower";
    f.dispatch("x: y");
    // Three ranked runs plus this sticky one make 4 failures. The sticky attempt does not look at
    // the blacklist, but the ranking after it does, so the slice causes one run and not two.
    EXPECT_EQ(f.typed[0]->runs(), 4);

    const auto caught = f.dispatcher.take_caught_failures();
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0], (PluginFailureCount{"thrower", 4}));
    EXPECT_TRUE(f.dispatcher.take_caught_failures().empty());

    // A new dispatcher (a new call) starts with an empty table.
    Fixture fresh(true, plugin("thrower", 10, 0.9f, Act::ThrowRuntime));
    EXPECT_FALSE(fresh.dispatcher.is_blacklisted("thrower"));
}

// Two failures stay below the limit of three, so the plugin can go on winning.
TEST(PluginDispatcher, TwoFailuresThenSuccessStaysACandidate) {
    Fixture f(true, plugin("flaky", 10, 0.9f, Act::FailTwice));
    expect_tier(f.dispatch("x: y"), "degraded", "plugin_failed");
    expect_tier(f.dispatch("x: y"), "degraded", "plugin_failed");
    for (int i = 0; i < 3; ++i) {
        // Without the reset, the first success would leave "flaky" in the slot and the next slices
        // would report sticky_plugin in place of plugin_match.
        f.sticky.reset();
        expect_tier(f.dispatch("x: y"), "full", "plugin_match");
    }
    EXPECT_FALSE(f.dispatcher.is_blacklisted("flaky"));
}

// A claim that throws weighs the same as a run that throws: three of them blacklist the plugin,
// although compress was never reached and runs() stays 0. Meanwhile the slices go to "steady",
// which is above the floor with 0.2.
TEST(PluginDispatcher, ClaimThatThrowsCountsAsAFailureAndNeverAbortsTheCall) {
    Fixture f(true, plugin("claimer", 10, 0.9f, Act::ClaimThrows), plugin("steady", 20, 0.2f));
    for (int i = 0; i < 3; ++i) {
        f.sticky.reset();
        EXPECT_EQ(f.dispatch("x: y").plugin_name, "steady");
    }
    EXPECT_TRUE(f.dispatcher.is_blacklisted("claimer"));
    // Remembered here so that the next dispatch can be shown to add no question: a blacklisted
    // plugin is left out before its claim is asked for, not after.
    const std::size_t asked = f.typed[0]->seen().size();
    f.sticky.reset();
    f.dispatch("x: y");
    EXPECT_EQ(f.typed[0]->seen().size(), asked);  // no longer asked by ranking
    EXPECT_EQ(f.typed[0]->runs(), 0);

    // As sticky plugin it is still asked; its failure sends the slice on to ranking.
    f.sticky = "claimer";
    PluginOutput output = f.dispatch("x: y");
    EXPECT_EQ(output.plugin_name, "steady");
    expect_tier(output, "full", "plugin_match");
    // Three claims failed under ranking and a fourth as sticky plugin.
    EXPECT_EQ(f.dispatcher.take_caught_failures(), (std::vector<PluginFailureCount>{{"claimer", 4}}));

    // With catching switched off, an exception from can_handle reaches the caller, just as one
    // from compress does.
    Fixture uncaught(false, plugin("claimer", 10, 0.9f, Act::ClaimThrows));
    EXPECT_THROW(uncaught.dispatch("x: y"), std::logic_error);
}

// Success is judged by the plugin returning at all, not by what it returns: no tokens counts as a
// full match, and so does the 4-byte input grown tenfold to 40 bytes.
TEST(PluginDispatcher, OddOutputsArePassedOnAsProduced) {
    // An empty token list and an output longer than the input are the plugin's own business.
    Fixture empty(true, plugin("empty", 10, 0.9f, Act::Empty));
    PluginOutput output = empty.dispatch("x: y");
    EXPECT_TRUE(output.tokens.empty());
    expect_tier(output, "full", "plugin_match");

    Fixture inflate(true, plugin("inflate", 10, 0.9f, Act::Inflate));
    output = inflate.dispatch("x: y");
    EXPECT_EQ(joined_text(output).size(), 40u);
    EXPECT_EQ(output.plugin_name, "inflate");
}

// The switch governs foreign exceptions only. An ExecutionError is turned into a failed result
// either way, so the slice degrades, and it does not show among the caught failures.
TEST(PluginDispatcher, WithoutCatchingFailuresTheyUnwind) {
    Fixture f(false, plugin("thrower", 10, 0.9f, Act::ThrowRuntime));
    EXPECT_THROW(f.dispatch("x: y"), std::runtime_error);
    // A returned execution error is still a normal result.
    Fixture g(false, plugin("erring", 10, 0.9f, Act::ThrowExecution));
    expect_tier(g.dispatch("x: y"), "degraded", "plugin_failed");
    EXPECT_TRUE(g.dispatcher.take_caught_failures().empty());
}

TEST_F(DiagnosticsTest, FailuresAreLoggedByKind) {
    struct Case {
        Act act;
        DiagLevel level;
        std::string_view target;
        std::string message;
        // Whether the failure shows in take_caught_failures. An execution error does not, although
        // the dispatcher still logs it as counting toward the blacklist.
        bool caught;
    };
    // The message after the code is the exception's text or the thrown literal itself; a payload
    // of another type, such as an int, has no text and gets a fixed placeholder.
    const std::vector<Case> cases = {
        {Act::ThrowRuntime, DiagLevel::Error, kIsolationTarget, "E_EXECUTION_PLUGIN_PANIC: boom", true},
        {Act::ThrowLiteral, DiagLevel::Error, kIsolationTarget, "E_EXECUTION_PLUGIN_PANIC: literal boom", true},
        {Act::ThrowInt, DiagLevel::Error, kIsolationTarget,
         "E_EXECUTION_PLUGIN_PANIC: <non-string panic payload>", true},
        {Act::ThrowExecution, DiagLevel::Warn, kDispatcherTarget,
         "plugin 'p' execution error: E_EXECUTION_OTHER:boom", false},
    };
    for (const Case& c : cases) {
        // The recorder outlives the loop's dispatchers. Without clearing it, the blacklist line
        // logged in an earlier case would satisfy the same expectation in a later one.
        recorder.clear();
        Fixture f(true, plugin("p", 10, 0.9f, c.act));
        f.dispatch("x: y");
        EXPECT_TRUE(recorder.has(c.level, c.target, c.message)) << c.message;
        EXPECT_TRUE(recorder.has(DiagLevel::Warn, kDispatcherTarget, "plugin 'p' recorded failure (blacklist counting)"));
        EXPECT_EQ(f.dispatcher.take_caught_failures().size(), c.caught ? 1u : 0u) << c.message;
    }
}

// The warning comes from building the dispatcher, before any slice. Both plugins stay in the list
// and can be ranked; it is the lookup by name that ends at the later one.
TEST_F(DiagnosticsTest, DuplicateNameWarnsAndTheLaterPluginWins) {
    Fixture f(true, plugin("dup", 10, 0.2f), plugin("dup", 20, 0.3f));
    EXPECT_TRUE(recorder.has(DiagLevel::Warn, kDispatcherTarget, "duplicate plugin name registered: dup"));
    EXPECT_EQ(f.dispatcher.find_plugin("dup"), f.typed[1]);
    EXPECT_EQ(f.dispatcher.plugins().size(), 2u);
}

// Each round repeats the same path: the slot says "dup", the lookup yields the later plugin, its
// 0.3 is not above one half, and ranking picks the earlier one with 0.9. That is why the reason
// never becomes sticky_plugin.
TEST(PluginDispatcher, ADuplicateNameAsStickyNamesTheLaterPlugin) {
    // Ranking selects the earlier "dup"; as the sticky name, "dup" is the later one, which is not
    // sure enough to be used without ranking.
    Fixture f(true, plugin("dup", 10, 0.9f), plugin("dup", 20, 0.3f));
    for (int round = 0; round < 3; ++round) {
        expect_tier(f.dispatch("x: y"), "full", "plugin_match");
        EXPECT_EQ(f.sticky, "dup");
    }
    EXPECT_EQ(f.typed[0]->runs(), 3);
    EXPECT_EQ(f.typed[1]->runs(), 0);
}

// Lists of fresh plugins one after another, the same places holding plugins of other names and
// literals, and then one list of the same plugins twice: each dispatcher finds and asks the
// plugins of its own list.
TEST(PluginDispatcher, EachListIsLaidOutAsItsOwnPluginsShow) {
    static constexpr std::string_view kAlpha[] = {"alpha"};
    static constexpr std::string_view kBeta[] = {"beta"};
    for (int round = 0; round < 8; ++round) {
        // Names swap on odd rounds, literals on the last two of every four, so the eight rounds go
        // through the four combinations twice.
        const bool names_swapped = round % 2 == 1;
        const bool literals_swapped = round % 4 >= 2;
        auto at_first = plugin(names_swapped ? "second" : "first", 10, 0.9f);
        auto at_second = plugin(names_swapped ? "first" : "second", 20, 0.8f);
        at_first->declare_literals(literals_swapped ? kBeta : kAlpha);
        at_second->declare_literals(literals_swapped ? kAlpha : kBeta);
        Fixture f(true, std::move(at_first), std::move(at_second));
        EXPECT_EQ(f.dispatcher.find_plugin("first"), f.typed[names_swapped ? 1 : 0]) << round;
        EXPECT_EQ(f.dispatcher.find_plugin("second"), f.typed[names_swapped ? 0 : 1]) << round;
        f.dispatch("beta: yes");
        // The text holds "beta" and not "alpha". The plugin that declared kBeta is at index 1, or
        // at 0 when the literals are swapped; the other one must not be asked at all.
        const std::size_t asked = literals_swapped ? 0 : 1;
        EXPECT_EQ(f.typed[asked]->seen().size(), 1u) << round;
        EXPECT_TRUE(f.typed[1 - asked]->seen().empty()) << round;
    }
    PluginList shared;
    shared.push_back(plugin("left", 10, 0.9f));
    shared.push_back(plugin("right", 20, 0.8f));
    for (int call = 0; call < 2; ++call) {
        // The list is passed as an lvalue and used again, so both dispatchers refer to the same
        // plugin objects: the pointer found equals shared[1].get() on both calls.
        const PluginDispatcher dispatcher(shared, true);
        EXPECT_EQ(dispatcher.find_plugin("right"), shared[1].get()) << call;
        EXPECT_EQ(dispatcher.find_plugin("middle"), nullptr) << call;
    }
}

// "inner" has confidence 0.0 and could not win a ranking; a chained plugin needs to claim the
// token, however low its confidence. Its output replaces the text, while the plugin name and
// metadata stay those of "outer". The tests below use 0.0 in the same way, to keep chained plugins
// out of the ranking.
TEST(PluginChain, ChainedPluginReplacesTextTokensAndKeepsTheOuterIdentity) {
    Fixture f(true, plugin("outer", 10, 0.9f, Act::Wrap, {"inner"}), plugin("inner", 10, 0.0f));
    PluginOutput output = f.dispatch("x: y");
    EXPECT_EQ(joined_text(output), "inner(outer(x: y))");
    EXPECT_EQ(output.plugin_name, "outer");
    EXPECT_EQ(meta(output, "own"), "outer");
    EXPECT_EQ(f.typed[1]->runs(), 1);
    EXPECT_EQ(f.typed[1]->seen_ids(), std::vector<std::uint64_t>{0});  // chained slices carry id 0

    // Apart from the id, a chained slice keeps the position and kind of the dispatched one.
    Slice placed = make_slice("x: y", 9);
    placed.start_offset = 12;
    placed.start_line = 3;
    placed.end_line = 4;
    placed.kind = SliceType::CodeBlock;
    f.sticky.reset();
    f.dispatcher.dispatch(placed, {}, f.context.ctx, f.sticky);
    EXPECT_EQ(f.typed[1]->seen_ids(), (std::vector<std::uint64_t>{0, 0}));
    // The position is that of the whole dispatched slice, not of the token inside it.
    EXPECT_EQ(f.typed[1]->seen_positions().back(), (TestPlugin::Position{12, 3, 4, SliceType::CodeBlock}));
}

// A dictionary reference is not offered to chained plugins. "second" therefore changes nothing,
// and that ends the chain before "third" has its turn.
TEST(PluginChain, OnlyTextTokensAreOfferedAndNoChangeStopsTheChain) {
    Fixture f(true, plugin("refs", 10, 0.9f, Act::DictRefOnly, {"second", "third"}), plugin("second", 10, 0.0f),
              plugin("third", 10, 0.0f));
    PluginOutput output = f.dispatch("x: y");
    ASSERT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.tokens[0], Token::make_dict_ref("$M1"));
    EXPECT_EQ(f.typed[1]->runs(), 0);
    EXPECT_EQ(f.typed[2]->runs(), 0);

    Fixture mixed(true, plugin("mixed", 10, 0.9f, Act::TextAndMarker, {"wrap"}), plugin("wrap", 10, 0.0f));
    output = mixed.dispatch("x: y");
    ASSERT_EQ(output.tokens.size(), 2u);
    // The text token is wrapped and the marker stays in its place after it, untouched.
    EXPECT_EQ(output.tokens[0].text, "wrap(" + std::string(60, 't') + ")");
    EXPECT_EQ(output.tokens[1].kind, Token::Kind::Marker);
}

// A name that no plugin bears is stepped over. A chained plugin that throws on its token leaves
// the chain with no change, so "never" does not run, and the result of the outer plugin stands as
// it was before the chain.
TEST(PluginChain, UnregisteredNameIsSkippedAndAFailingFirstStopsTheRest) {
    Fixture skip(true, plugin("outer", 10, 0.9f, Act::Wrap, {"missing", "inner"}), plugin("inner", 10, 0.0f));
    EXPECT_EQ(joined_text(skip.dispatch("x: y")), "inner(outer(x: y))");

    // Like a shell transcript plugin whose first chained plugin fails on every token.
    Fixture stop(true, plugin("shell", 10, 0.9f, Act::Wrap, {"fails", "never"}),
                 plugin("fails", 10, 0.0f, Act::ThrowRuntime), plugin("never", 10, 0.0f));
    PluginOutput output = stop.dispatch("x: y");
    EXPECT_EQ(joined_text(output), "shell(x: y)");
    EXPECT_EQ(stop.typed[1]->runs(), 1);
    EXPECT_EQ(stop.typed[2]->runs(), 0);
    EXPECT_EQ(output.plugin_name, "shell");
}

// Declining and failing to run differ: after a plugin that declines the chain goes on, whereas a
// throwing run in the test above ended it.
TEST(PluginChain, ChainedPluginsTakeOnlyTheTokensTheyClaim) {
    // A chained plugin that declines is passed over without ending the chain.
    Fixture f(true, plugin("outer", 10, 0.9f, Act::Wrap, {"declines", "inner"}),
              std::make_unique<TestPlugin>("declines", 10, 0.9f, Act::Wrap, std::vector<std::string_view>{}, false),
              plugin("inner", 10, 0.0f));
    EXPECT_EQ(joined_text(f.dispatch("x: y")), "inner(outer(x: y))");
    EXPECT_EQ(f.typed[1]->seen().back(), "outer(x: y)");  // asked, after ranking asked it for the slice
    EXPECT_EQ(f.typed[1]->runs(), 0);
}

// None of the three literals occurs in "x: y", so ranking does not ask these plugins, and whatever
// seen() holds comes from the chain. "outer(" appears in the outer plugin's token, "paren(" only
// once that token has been rewritten, and "zz" nowhere.
TEST(PluginChain, ChainedPluginsAreAskedOnlyAboutTokensHoldingTheirLiterals) {
    static constexpr std::string_view kAbsent[] = {"zz"};
    static constexpr std::string_view kOuterToken[] = {"outer("};
    static constexpr std::string_view kRewrittenToken[] = {"paren("};
    auto absent = plugin("absent", 10, 0.0f);
    absent->declare_literals(kAbsent);
    auto paren = plugin("paren", 10, 0.0f);
    paren->declare_literals(kOuterToken);
    // Its literal occurs only in the token that "paren" writes, which must be scanned anew.
    auto late = plugin("late", 10, 0.0f);
    late->declare_literals(kRewrittenToken);
    Fixture f(true, plugin("outer", 10, 0.9f, Act::Wrap, {"absent", "paren", "late"}), std::move(absent),
              std::move(paren), std::move(late));
    EXPECT_EQ(joined_text(f.dispatch("x: y")), "late(paren(outer(x: y)))");
    EXPECT_TRUE(f.typed[1]->seen().empty());
    EXPECT_EQ(f.typed[2]->seen(), std::vector<std::string>{"outer(x: y)"});
    EXPECT_EQ(f.typed[3]->seen(), std::vector<std::string>{"paren(outer(x: y))"});
}

// Act::Same returns the slice's own text, so the token equals what ranking already asked about. A
// "no" to that text is reused. The claim that throws is passed over like a decline and does not
// stop the chain, so "inner" still gets the token.
TEST(PluginChain, AChainedPluginThatDeclinedTheSliceIsNotAskedAgainAboutTheSameText) {
    Fixture f(true, plugin("outer", 10, 0.9f, Act::Same, {"declines", "throws", "inner"}),
              std::make_unique<TestPlugin>("declines", 10, 0.9f, Act::Wrap, std::vector<std::string_view>{}, false),
              plugin("throws", 10, 0.0f, Act::ClaimThrows), plugin("inner", 10, 0.0f));
    EXPECT_EQ(joined_text(f.dispatch("x: y")), "inner(x: y)");
    // Its answer about the slice stands for the token; a claim that failed is asked again, and a
    // plugin that claimed the slice is asked about the token.
    EXPECT_EQ(f.typed[1]->seen().size(), 1u);
    EXPECT_EQ(f.typed[2]->seen().size(), 2u);
    EXPECT_EQ(f.typed[3]->seen().size(), 2u);

    // A token with other text is asked about, whatever the slice's answer was.
    Fixture other(true, plugin("outer", 10, 0.9f, Act::Wrap, {"declines", "inner"}),
                  std::make_unique<TestPlugin>("declines", 10, 0.9f, Act::Wrap, std::vector<std::string_view>{}, false),
                  plugin("inner", 10, 0.0f));
    other.dispatch("x: y");
    // The wrapped token differs from the slice, so the earlier answer does not apply: one question
    // from ranking, one from the chain.
    EXPECT_EQ(other.typed[1]->seen(), (std::vector<std::string>{"x: y", "outer(x: y)"}));
}

// The third failure puts "bad" on the blacklist, but the fourth dispatch still runs it.
// Blacklisting keeps a plugin out of the ranking, not out of chains.
TEST(PluginChain, ChainsRunBlacklistedPlugins) {
    Fixture f(true, plugin("outer", 10, 0.9f, Act::Wrap, {"bad"}), plugin("bad", 10, 0.0f, Act::ThrowRuntime));
    for (int i = 0; i < 4; ++i) f.dispatch("x: y");
    EXPECT_TRUE(f.dispatcher.is_blacklisted("bad"));
    EXPECT_EQ(f.typed[1]->runs(), 4);
}

// A plugin that names itself in its chain would recurse without end; the depth limit stops it.
// Depth 0 is the dispatched run and 1 to 5 are chained, which makes six wrappings.
TEST(PluginChain, SelfChainStopsAtDepthFive) {
    Fixture f(true, plugin("self", 10, 0.9f, Act::Wrap, {"self"}));
    PluginOutput output = f.dispatch("x: y");
    EXPECT_EQ(f.typed[0]->runs(), 6);  // depths 0 to 5
    EXPECT_EQ(joined_text(output), "self(self(self(self(self(self(x: y))))))");
    // Asked for depth 6 directly, the dispatcher returns no output without running the plugin, and
    // this does not count as a failure.
    EXPECT_FALSE(f.dispatcher.execute_plugin(*f.typed[0], make_slice("x"), f.context.ctx, 6).has_value());
    EXPECT_EQ(f.typed[0]->runs(), 6);
    EXPECT_FALSE(f.dispatcher.is_blacklisted("self"));
}

// "thrower" ranks first with 0.95 and fails, so "fx" does the work on the ranked slices. Capture
// is off at the start and off again after being taken, hence the empty results at both ends.
TEST(EffectCapture, RecordsRunsOnlyWhileOn) {
    Fixture f(true, plugin("fx", 10, 0.9f, Act::TextAndMarker), plugin("thrower", 20, 0.95f, Act::ThrowRuntime));
    // 3 bytes of "k: " and 97 more make 100, which keeps the input sum easy to check.
    const std::string hundred = "k: " + std::string(97, 'v');
    f.dispatch(hundred);
    EXPECT_TRUE(f.dispatcher.take_effect_capture().empty());

    f.dispatcher.dispatch(make_slice("\x1b[0mk"), {}, f.context.ctx, f.sticky);
    f.dispatcher.start_effect_capture();
    EXPECT_EQ(f.dispatcher.take_escape_bytes(), 0u);  // start resets the counter
    f.dispatcher.start_effect_capture();
    f.sticky.reset();
    f.dispatch(hundred);
    f.dispatch(hundred);
    const auto effects = f.dispatcher.take_effect_capture();
    ASSERT_EQ(effects.size(), 1u);  // failures are not effects
    // Two runs of 100 bytes give 200 in. Each run puts out 60 bytes of text and a marker estimated
    // at 10 + 4, so 148 in all.
    EXPECT_EQ(effects[0], (PluginEffect{"fx", 10, 2, 200, 148, true}));
    f.dispatch(hundred);
    EXPECT_TRUE(f.dispatcher.take_effect_capture().empty());
}

// Runs of one name are added up: "a" has 10 + 10 = 20 in and 10 + 12 = 22 out over two runs, and
// keeps priority 5 from the first although the second gave 9. The last field is false where the
// sizes in and out are equal, as for "same". Taking the records switches capture off.
TEST(EffectCapture, OneRecordPerNameInFirstRunOrder) {
    EffectCapture capture;
    capture.record("ignored", 1, 5, 5);  // capture is off
    capture.start();
    capture.record("a", 5, 10, 10);
    capture.record("b", 7, 3, 1);
    capture.record("a", 9, 10, 12);
    const auto effects = capture.take();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0], (PluginEffect{"a", 5, 2, 20, 22, true}));
    EXPECT_EQ(effects[1], (PluginEffect{"b", 7, 1, 3, 1, true}));
    EXPECT_FALSE(capture.active());

    capture.start();
    capture.record("same", 1, 4, 4);
    EXPECT_EQ(capture.take(), (std::vector<PluginEffect>{{"same", 1, 1, 4, 4, false}}));

    const std::vector<Token> tokens = {Token::make_text("abc"), Token::make_dict_ref("$M1"),
                                       Token::make_marker(MarkerKind::StackFrame, "")};
    // Text and dictionary reference count their own bytes, 3 each; a marker costs 4 even when its
    // value is empty.
    EXPECT_EQ(estimated_output_size(tokens), 3u + 3u + 4u);
}

// A carriage return starts the line over, so of the three progress states the last one remains.
// The colon in "fetch:" is what carries this short text past the keyword check; the second text
// has none and goes through unchanged.
TEST(PluginDispatcher, DefaultListResolvesProgressOutputWithTheNoiseFilter) {
    PluginDispatcher dispatcher(default_plugins(), true);
    TestContext context;
    StickySlot sticky;
    const std::vector<std::string_view> none;
    PluginOutput output =
        dispatcher.dispatch(make_slice("fetch: 10%\rfetch: 20%\rfetch: 100%\n"), none, context.ctx, sticky);
    EXPECT_EQ(joined_text(output), "fetch: 100%\n");
    EXPECT_EQ(output.plugin_name, "noise_filter");
    expect_tier(output, "full", "plugin_match");
    // Without a keyword a short progress text passes through as it is (unless a sticky plugin
    // takes it: the first slice made the noise filter sticky).
    StickySlot fresh;
    expect_tier(dispatcher.dispatch(make_slice("10%\r20%\r100%\n"), none, context.ctx, fresh), "passthrough",
                "quick_skip_no_keyword");
    // Blank text is claimed by nobody.
    const std::string blank(1000, ' ');
    expect_tier(dispatcher.dispatch(make_slice(blank), none, context.ctx, sticky), "passthrough",
                "no_plugin_candidate");
}

TEST(PluginDispatcher, FindsTheRedactionRulesAndTheKeepersOfRepeatedLinesInTheList) {
    // In the default list the privacy plugin brings the rules, and the CI log plugin, it and the
    // web log plugin keep repeated lines; a list of other plugins has neither.
    const PluginDispatcher dispatcher(default_plugins(), true);
    ASSERT_NE(dispatcher.redaction_rules(), nullptr);
    // Compares pointers, not contents: the dispatcher hands out the privacy plugin's own rules and
    // not a copy of them.
    EXPECT_EQ(dispatcher.redaction_rules(), dispatcher.find_plugin("privacy")->redaction_rules());
    std::vector<std::string_view> keepers;
    for (const Plugin* keeper : dispatcher.kept_blocks().keepers) keepers.push_back(keeper->name());
    EXPECT_EQ(keepers, (std::vector<std::string_view>{"ci_log", "privacy", "web_log"}));
    const Plugin& web_log = *dispatcher.find_plugin("web_log");
    EXPECT_TRUE(web_log.keeps_repeated_line("127.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 2326\n"));
    // A keeper decides line by line. The same make line is refused by both plugins tested here, so
    // repeats of it are not kept on their account.
    EXPECT_FALSE(web_log.keeps_repeated_line("make[2]: Leaving directory '/home/user/project/build'\n"));
    const Plugin& ci_log = *dispatcher.find_plugin("ci_log");
    EXPECT_TRUE(ci_log.keeps_repeated_line("::endgroup::\n"));
    EXPECT_FALSE(ci_log.keeps_repeated_line("make[2]: Leaving directory '/home/user/project/build'\n"));

    // A list without those plugins yields a null pointer for the rules and no keepers, so a caller
    // has to check before using the rules.
    PluginList list;
    list.push_back(std::make_unique<TestPlugin>("plain", 10, 0.9f));
    const PluginDispatcher without(std::move(list), true);
    EXPECT_EQ(without.redaction_rules(), nullptr);
    EXPECT_FALSE(without.kept_blocks().any());
}

// "thrower" has the highest confidence and fails until it is blacklisted, then "outer" wins with
// 0.85 over "steady" and brings in "chained". All the threads add to the failure table, the effect
// records and the escape counter of one dispatcher.
TEST(PluginDispatcher, ConcurrentDispatchSharesTheFailureTableAndEffects) {
    PluginList list;
    list.push_back(std::make_unique<TestPlugin>("thrower", 10, 0.9f, Act::ThrowRuntime));
    list.push_back(std::make_unique<TestPlugin>("steady", 20, 0.8f));
    list.push_back(std::make_unique<TestPlugin>("chained", 20, 0.0f));
    list.push_back(std::make_unique<TestPlugin>("outer", 30, 0.85f, Act::Wrap,
                                                std::vector<std::string_view>{"chained"}));
    PluginDispatcher dispatcher(std::move(list), true);
    dispatcher.start_effect_capture();

    constexpr int kThreads = 8;
    constexpr int kSlices = 200;
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Context and slot belong to the thread; the dispatcher is the one thing under test
            // that is shared. Resetting the slot for each slice forces ranking, and with it a look
            // at the shared blacklist, every time.
            TestContext context;
            StickySlot sticky;
            const std::vector<std::string_view> none;
            for (int i = 0; i < kSlices; ++i) {
                sticky.reset();
                PluginOutput output = dispatcher.dispatch(make_slice("\x1b[0mkey: value"), none, context.ctx, sticky);
                if (meta(output, "parse_reason") == "plugin_match") matched.fetch_add(1);
            }
        });
    }
    // The counters are read after all the threads have ended; a std::thread destroyed while still
    // joinable would also terminate the program.
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(matched.load(), kThreads * kSlices);
    EXPECT_TRUE(dispatcher.is_blacklisted("thrower"));
    const auto caught = dispatcher.take_caught_failures();
    ASSERT_EQ(caught.size(), 1u);
    // Every thread may have passed the candidate search before the third failure landed.
    EXPECT_GE(caught[0].second, 3u);
    // With eight threads the count may end anywhere from 3 to 11: at most one more failure for
    // each thread that already held "thrower" as a candidate.
    EXPECT_LE(caught[0].second, 3u + kThreads);
    const auto effects = dispatcher.take_effect_capture();
    std::uint64_t runs = 0;
    for (const PluginEffect& effect : effects) {
        // A chained run is recorded as an effect of its own, next to that of "outer". Leaving it
        // out gives one successful run per slice, 8 * 200 = 1600.
        if (effect.plugin_id != "chained") runs += effect.invocation_count;
    }
    EXPECT_EQ(runs, static_cast<std::uint64_t>(kThreads * kSlices));
    // Each slice starts with the 4-byte sequence "\x1b[0m", so 1600 slices must add up to 6400
    // bytes; a lost update between threads would make it less.
    EXPECT_EQ(dispatcher.take_escape_bytes(), static_cast<std::uint64_t>(kThreads * kSlices * 4));
}

}  // namespace
}  // namespace brevora
