/*
 * Compiles the configured patterns once, at construction, and later runs the compiled rules over a
 * slice's lines. For each slice, compress applies the rules one after another, and each rule walks
 * the whole input again with its own open or closed block. All rules write to one counter table
 * and one body string, so counters of the same name share a total and emitted lines are grouped by
 * rule rather than by their place in the input. render then merges both into the template or a
 * summary, unless neither holds anything, in which case the input is returned as it was.
 */
#include "plugins/static_rule_plugin/static_rule_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"

namespace brevora {

namespace {

// A rule pattern that does not compile counts as absent; no message is produced.
std::optional<Regex> compile_optional(const std::optional<std::string>& pattern) {
    if (!pattern) return std::nullopt;
    return Regex::try_compile(*pattern);
}

std::vector<Regex> compile_list(const std::vector<std::string>& patterns) {
    std::vector<Regex> compiled;
    for (const std::string& pattern : patterns) {
        if (auto regex = Regex::try_compile(pattern)) compiled.push_back(std::move(*regex));
    }
    return compiled;
}

bool any_matches(const std::vector<Regex>& patterns, std::string_view text) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const Regex& pattern) { return pattern.is_match(text); });
}

void add_saturating(std::int64_t& total, std::int64_t amount) {
    // The builtin stores the wrapped sum on overflow, so the total must be overwritten. Only
    // operands of the same sign can overflow, hence the sign of amount tells which limit was
    // passed: INT64_MAX plus 1 stays INT64_MAX.
    if (__builtin_add_overflow(total, amount, &total)) {
        total = amount > 0 ? INT64_MAX : INT64_MIN;
    }
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // placeholder is not expanded again and the loop ends. `from` must not be empty; the callers
    // pass at least a pair of braces.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

StaticRulePlugin::StaticRulePlugin(StaticRuleConfig config) : config_(std::move(config)) {
    rules_.reserve(config_.rules.size());
    for (const StaticRuleSpec& source : config_.rules) rules_.push_back(compile_rule(source));
}

StaticRulePlugin::CompiledRule StaticRulePlugin::compile_rule(const StaticRuleSpec& source) {
    CompiledRule rule;
    rule.name = source.name;
    // Without a usable begin pattern the rule's block never opens, so apply_rule neither emits nor
    // counts anything for it.
    rule.begin = Regex::try_compile(source.begin_pattern);
    rule.end = compile_optional(source.end_pattern);
    rule.line_filter = compile_optional(source.line_filter_pattern);
    rule.keep = compile_list(source.keep_patterns);
    rule.skip = compile_list(source.skip_patterns);
    for (const StaticRuleCounter& counter : source.counters) {
        std::optional<Regex> pattern = compile_optional(counter.pattern);
        // A counter whose pattern does not compile is dropped: counting every line in its
        // place would report a number that measures nothing.
        if (counter.pattern && !pattern) continue;
        rule.counters.push_back(CompiledCounter{counter.name, std::move(pattern), counter.sum_first_capture});
    }
    return rule;
}

std::type_index StaticRulePlugin::type_id() const { return typeid(StaticRulePlugin); }

std::pair<bool, float> StaticRulePlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    // The first rule with either match decides: a keep match in rule one gives 0.45 even if rule
    // two's begin pattern would match. Patterns see the whole text here but single lines in
    // apply_rule, so a claim does not guarantee output.
    for (const CompiledRule& rule : rules_) {
        if (rule.begin && rule.begin->is_match(text)) return {true, 0.75f};
        if (any_matches(rule.keep, text)) return {true, 0.45f};
    }
    return {false, 0.0f};
}

ClaimLiterals StaticRulePlugin::claim_literals() const { return ClaimLiterals::always_asked(); }

void StaticRulePlugin::apply_rule(const CompiledRule& rule, std::string_view input, CounterTable& counters,
                                  std::string& body) {
    bool open = false;
    for (std::string_view line : lines(input)) {
        if (!open) {
            // The line that opens a block is consumed: it is neither counted nor emitted, and the
            // same goes for the line that closes it.
            open = rule.begin && rule.begin->is_match(line);
            continue;
        }
        // Tested before the line filter, so a line the filter would reject can still close the
        // block. Without an end pattern the block stays open to the end of the input.
        if (rule.end && rule.end->is_match(line)) {
            open = false;
            continue;
        }
        if (rule.line_filter && !rule.line_filter->is_match(line)) continue;
        // Counters run before the skip and keep patterns, so a line left out of the body still
        // counts.
        for (const CompiledCounter& counter : rule.counters) {
            if (!counter.sum_first_capture) {
                // Indexing creates the entry at the first hit, which lets compress read an empty
                // table as nothing counted.
                if (!counter.pattern || counter.pattern->is_match(line)) add_saturating(counters[counter.name], 1);
                continue;
            }
            if (!counter.pattern) continue;
            auto caps = counter.pattern->captures(line);
            if (!caps) continue;
            auto captured = caps->get(1);
            if (!captured) continue;
            if (auto number = parse_i64(*captured)) add_saturating(counters[counter.name], *number);
        }
        if (any_matches(rule.skip, line)) continue;
        // An empty keep list lets through each line that was not skipped.
        if (rule.keep.empty() || any_matches(rule.keep, line)) {
            if (!body.empty()) body += '\n';
            fmt::format_to(std::back_inserter(body), "[{}] {}", rule.name, line);
        }
    }
}

std::string StaticRulePlugin::render(std::string body, const CounterTable& counters) const {
    if (config_.output_template) {
        std::string result = *config_.output_template;
        replace_all(result, "{body}", body);
        for (const auto& [name, value] : counters) {
            // Doubled braces are fmt's escape for literal ones, so the name "warn" yields the
            // placeholder "{warn}".
            replace_all(result, fmt::format("{{{}}}", name), fmt::format("{}", value));
        }
        return result;
    }
    if (counters.empty()) return body;
    // The written entries sort by their bytes: "warn2=1" comes before "warn=1", which the
    // order of the names alone would not give.
    std::vector<std::string> entries;
    entries.reserve(counters.size());
    for (const auto& [name, value] : counters) entries.push_back(fmt::format("{}={}", name, value));
    std::sort(entries.begin(), entries.end());
    std::string summary = "$SR|";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) summary += ' ';
        summary += entries[i];
    }
    if (!body.empty()) {
        summary += '\n';
        summary += body;
    }
    return summary;
}

PluginOutput StaticRulePlugin::compress(const Slice& slice, PluginCallContext&) const {
    const std::string_view input = slice.text.view();
    CounterTable counters;
    std::string body;
    for (const CompiledRule& rule : rules_) apply_rule(rule, input, counters, body);
    // This comes before render, so a configured template is not written for a slice where no rule
    // counted or emitted anything.
    if (counters.empty() && body.empty()) return single_text_output(std::string(input), std::nullopt);
    return single_text_output(render(std::move(body), counters), name_);
}

PluginOutput StaticRulePlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

}  // namespace brevora
