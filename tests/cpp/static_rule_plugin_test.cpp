/*
 * Checks how StaticRulePlugin claims a text and compresses it by configured rules. A rule opens a
 * block at a line matching its begin pattern, counts and filters the lines inside, and closes at
 * its end pattern or with the text. The helpers build configurations and send inputs through the
 * plugin, with compress_cases supplying the rows for CompressTable. When the rules yield neither a
 * line nor a counter entry, the input comes back unchanged and without a plugin name.
 */
#include "plugins/static_rule_plugin/static_rule_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::make_slice;
using testing_support::TestContext;

// With no keep, skip or filter pattern, the lines strictly between START and END are all kept.
// Callers change the returned copy, so a case differs from this base only in the fields it sets.
StaticRuleSpec block_rule(std::vector<StaticRuleCounter> counters = {}) {
    StaticRuleSpec rule;
    rule.name = "r";
    rule.begin_pattern = "^START";
    rule.end_pattern = "^END";
    rule.counters = std::move(counters);
    return rule;
}

StaticRulePlugin plugin_with(std::vector<StaticRuleSpec> rules, std::optional<std::string> output_template = {}) {
    return StaticRulePlugin(StaticRuleConfig{std::move(rules), std::move(output_template)});
}

// Calls compress_in_arena without asking can_handle first, so texts the plugin would not claim can
// be run too. One Text token and no metadata are expected whether or not a rule applied.
PluginOutput run(const StaticRulePlugin& plugin, std::string_view input) {
    TestContext context;
    PluginOutput output = plugin.compress_in_arena(make_slice(input), context.ctx);
    EXPECT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.tokens[0].kind, Token::Kind::Text);
    EXPECT_FALSE(output.metadata.has_value());
    return output;
}

const std::string kBlockInput = "x\nSTART\na\nb\nEND\nc\n";

TEST(StaticRulePlugin, RegisteredFormNeverClaimsAndReturnsItsInput) {
    const StaticRulePlugin plugin{StaticRuleConfig{}};
    EXPECT_EQ(plugin.name(), "static_rule");
    EXPECT_EQ(plugin.priority(), 95);
    for (std::string_view text : {"", "START\nEND", "error: anything"}) {
        EXPECT_FALSE(plugin.can_handle(make_slice(text)).first);
        PluginOutput output = run(plugin, text);
        EXPECT_EQ(output.tokens[0].text, text);
        EXPECT_FALSE(output.plugin_name.has_value());
    }
}

struct CompressCase {
    std::string label;
    std::vector<StaticRuleSpec> rules;
    std::optional<std::string> output_template;
    std::string input;
    std::string expected;
    bool named;  // whether the output names the plugin
};

std::vector<CompressCase> compress_cases() {
    // A counter without a pattern counts every body line, so kBlockInput gives 2, for a and b.
    StaticRuleSpec counting = block_rule({{"warnings", std::nullopt, false}});

    // Declared as b, A, a but written as A, a, b: uppercase bytes sort before lowercase ones, and
    // declaration order has no effect.
    StaticRuleSpec sorted = block_rule({{"b", std::nullopt, false}});
    sorted.counters.push_back({"A", std::string("a"), false});
    sorted.counters.push_back({"a", std::string("."), false});

    // "warn2=1" sorts before "warn=1" ("2" < "="), although the name "warn" sorts first.
    StaticRuleSpec prefixed = block_rule({{"warn", std::nullopt, false}, {"warn2", std::string("2"), false}});
    // "-" (0x2D) is below both "2" (0x32) and "=" (0x3D), so this entry is written first.
    prefixed.counters.push_back({"warn-x", std::string("x"), false});

    // The true flag makes the counter add up the numbers in group 1 instead of counting lines: 12
    // + 30 = 42.
    StaticRuleSpec summing = block_rule({{"ms", std::string(R"(took (\d+)ms)"), true}});
    // No input line starts with "nothing", so no body line is emitted and the counter shows alone.
    summing.keep_patterns = {"^nothing"};

    // Signs are read with the number, so -5 + 2 + 1 gives -2.
    StaticRuleSpec signed_sum = block_rule({{"delta", std::string(R"(d=([+-]?\d+))"), true}});
    signed_sum.keep_patterns = {"^nothing"};

    StaticRuleSpec optional_group = block_rule({{"n", std::string(R"(n(?:=(\d+))?)"), true}});
    optional_group.keep_patterns = {"^nothing"};

    // "other" is neither counted nor emitted, yet "keep 2" after it still counts. "keep 3" follows
    // END and does not.
    StaticRuleSpec filtered = block_rule({{"lines", std::nullopt, false}});
    filtered.line_filter_pattern = "^keep";

    // Skip wins over keep: "warn ignored" matches both lists and is dropped.
    StaticRuleSpec keep_skip = block_rule();
    keep_skip.keep_patterns = {"err", "warn"};
    keep_skip.skip_patterns = {"ignored"};

    StaticRuleSpec no_end = block_rule();
    no_end.end_pattern.reset();

    // A broken end pattern acts like a missing one, so END and c become body lines.
    StaticRuleSpec bad_end = block_rule();
    bad_end.end_pattern = "(unclosed";

    StaticRuleSpec bad_begin = block_rule({{"n", std::nullopt, false}});
    bad_begin.begin_pattern = "[";

    StaticRuleSpec bad_counter = block_rule({{"broken", std::string("(x"), false}, {"all", std::nullopt, false}});
    // The usable pattern still filters, so b is dropped; an emptied keep list would let it
    // through.
    StaticRuleSpec bad_keep = block_rule();
    bad_keep.keep_patterns = {"(bad", "^a"};

    StaticRuleSpec first = block_rule();
    first.name = "one";
    StaticRuleSpec second = block_rule();
    second.name = "two";
    second.begin_pattern = "^c";

    // Counting does not depend on the keep patterns: b is not kept but still counts, so {warnings}
    // becomes 2.
    StaticRuleSpec body_counter = block_rule({{"warnings", std::nullopt, false}});
    body_counter.keep_patterns = {"^a"};

    // Without a template, counter entries form one "$SR|" line ahead of the kept lines, left out
    // when there are none. A template replaces that layout, and a placeholder without a counter
    // stays as written. Rows with named set to false expect their input back.
    return {
        {"begin and end lines are not emitted", {block_rule()}, {}, kBlockInput, "[r] a\n[r] b", true},
        {"counter summary", {counting}, {}, kBlockInput, "$SR|warnings=2\n[r] a\n[r] b", true},
        {"entries sort by bytes", {sorted}, {}, "START\na\n", "$SR|A=1 a=1 b=1\n[r] a", true},
        {"written entries sort by bytes", {prefixed}, {}, "START\nx2\n", "$SR|warn-x=1 warn2=1 warn=1\n[r] x2",
         true},
        {"sum counter", {summing}, {}, "START\ntook 12ms\ntook 30ms\n", "$SR|ms=42", true},
        {"sum without a number creates no entry", {summing}, {}, "START\ntook ms\n", "START\ntook ms\n", false},
        {"signed sums", {signed_sum}, {}, "START\nd=-5\nd=+2\nd=1\n", "$SR|delta=-2", true},
        {"a sum of zero still writes its entry", {signed_sum}, {}, "START\nd=0\n", "$SR|delta=0", true},
        {"group 1 not taking part adds nothing", {optional_group}, {}, "START\nn\nn=4\n", "$SR|n=4", true},
        {"sum beyond range adds nothing", {summing}, {}, "START\ntook 99999999999999999999ms\ntook 1ms\n",
         "$SR|ms=1", true},
        {"line filter keeps the block open", {filtered}, {}, "START\nkeep 1\nother\nkeep 2\nEND\nkeep 3\n",
         "$SR|lines=2\n[r] keep 1\n[r] keep 2", true},
        {"keep and skip", {keep_skip}, {}, "START\nerr 1\nwarn ignored\ninfo\nwarn 2\n", "[r] err 1\n[r] warn 2",
         true},
        {"open block ends with the text", {no_end}, {}, "START\na\nEND\nb", "[r] a\n[r] END\n[r] b", true},
        {"end pattern that does not compile", {bad_end}, {}, kBlockInput, "[r] a\n[r] b\n[r] END\n[r] c", true},
        {"begin pattern that does not compile", {bad_begin}, {}, kBlockInput, kBlockInput, false},
        {"counter pattern that does not compile is dropped", {bad_counter}, {}, kBlockInput,
         "$SR|all=2\n[r] a\n[r] b", true},
        {"keep pattern that does not compile is left out", {bad_keep}, {}, kBlockInput, "[r] a", true},
        {"rules in order", {first, second}, {}, "START\nx\nEND\nc\ny\nEND\n", "[one] x\n[two] y", true},
        {"block reopens after end", {block_rule()}, {}, "START\na\nEND\nb\nSTART\nc\n", "[r] a\n[r] c", true},
        {"carriage returns before line feeds go", {block_rule()}, {}, "START\r\na\r\nEND\r\n", "[r] a", true},
        {"template", {counting}, std::string("Summary {warnings}\n{body}"), kBlockInput,
         "Summary 2\n[r] a\n[r] b", true},
        {"placeholders inside the body are filled too", {body_counter}, std::string("{body}|{warnings}"),
         "START\na {warnings}\nb\n", "[r] a 2|2", true},
        {"template without lines", {summing}, std::string("[{body}] {ms} {missing}"), "START\ntook 3ms\n",
         "[] 3 {missing}", true},
        {"nothing in a block", {block_rule()}, {}, "START\nEND\nx\n", "START\nEND\nx\n", false},
    };
}

TEST(StaticRulePlugin, CompressTable) {
    for (const CompressCase& c : compress_cases()) {
        const StaticRulePlugin plugin = plugin_with(c.rules, c.output_template);
        PluginOutput output = run(plugin, c.input);
        EXPECT_EQ(output.tokens[0].text, c.expected) << c.label;
        EXPECT_EQ(output.plugin_name.has_value(), c.named) << c.label;
        if (c.named) {
            EXPECT_EQ(*output.plugin_name, "static_rule") << c.label;
        }
    }
}

TEST(StaticRulePlugin, CanHandleTestsTheWholeText) {
    StaticRuleSpec keep_only;
    keep_only.name = "k";
    // This cannot match the text below, so the claim rests on the keep pattern, which is found
    // anywhere in the text and gives the lower confidence.
    keep_only.begin_pattern = "^NEVER";
    keep_only.keep_patterns = {"needle"};
    const StaticRulePlugin keep_plugin = plugin_with({keep_only});
    auto [claims, confidence] = keep_plugin.can_handle(make_slice("hay needle hay"));
    EXPECT_TRUE(claims);
    EXPECT_EQ(confidence, 0.45f);
    // It claims the text but emits nothing, since no block opens.
    PluginOutput output = run(keep_plugin, "hay needle hay");
    EXPECT_EQ(output.tokens[0].text, "hay needle hay");
    EXPECT_FALSE(output.plugin_name.has_value());

    const StaticRulePlugin block_plugin = plugin_with({block_rule()});
    // The second row would open a block when compressed, as kBlockInput does, so an unclaimed text
    // may still be one the rules can shorten.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"START here", true},
        {"x\nSTART\n", false},  // "^" anchors at the start of the whole text only
        {"no block", false}};
    for (const auto& [text, expected] : cases) {
        auto [flag, conf] = block_plugin.can_handle(make_slice(text));
        EXPECT_EQ(flag, expected) << text;
        if (flag) {
            EXPECT_EQ(conf, 0.75f);
        }
    }
    // A later rule's begin pattern counts after an earlier rule's keep pattern.
    StaticRuleSpec later = block_rule();
    // This pattern matches too and would give 0.75 alone. The first rule that matches decides, not
    // the highest confidence, so the result is 0.45.
    later.begin_pattern = "hay";
    const StaticRulePlugin both = plugin_with({keep_only, later});
    EXPECT_EQ(both.can_handle(make_slice("hay needle")).second, 0.45f);
}

}  // namespace
}  // namespace brevora
