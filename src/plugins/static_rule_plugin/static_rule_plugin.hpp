#pragma once
// The "static_rule" plugin: applies configured rules that open blocks of lines, emit selected
// lines tagged with the rule's name and add to named counters.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/regex.hpp"
#include "plugins/static_rule_plugin/static_rule_config.hpp"

namespace brevora {

class StaticRulePlugin final : public Plugin {
public:
    // Compiles every rule; a pattern that does not compile is left out (see the .cpp).
    explicit StaticRulePlugin(StaticRuleConfig config);

    std::type_index type_id() const override;
    std::string_view name() const override { return name_; }
    std::uint8_t priority() const override { return priority_; }
    // 0.75 when a rule's begin pattern matches anywhere in the text, else 0.45 when one of its
    // keep patterns does; rules are tried in order.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: its rules are patterns of the configuration.
    ClaimLiterals claim_literals() const override;
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;

private:
    struct CompiledCounter {
        std::string name;
        std::optional<Regex> pattern;
        bool sum_first_capture;
    };
    struct CompiledRule {
        std::string name;
        std::vector<Regex> keep;
        std::vector<Regex> skip;
        std::vector<CompiledCounter> counters;
        std::optional<Regex> begin;
        std::optional<Regex> end;
        std::optional<Regex> line_filter;
    };

    // Counter name to value; absent names count as 0.
    using CounterTable = std::map<std::string, std::int64_t, std::less<>>;

    static CompiledRule compile_rule(const StaticRuleSpec& source);
    // Walks the lines of `input` with the rule's block closed at the start.
    static void apply_rule(const CompiledRule& rule, std::string_view input, CounterTable& counters,
                           std::string& body);
    // The result for the joined emitted lines and the counters.
    std::string render(std::string body, const CounterTable& counters) const;

    StaticRuleConfig config_;
    std::vector<CompiledRule> rules_;
    std::string_view name_ = "static_rule";
    std::uint8_t priority_ = 95;
};

}  // namespace brevora
