#pragma once
// The shape of the summariser's rules: a function that takes a line or declines it, with the
// gate that tells the dispatcher which lines are worth trying it on, and builders for the
// common kinds (an exact line, a prefix, a suffix, a prefix with a suffix, a prefix with a
// separator). Each family of rules lists its rules in chain order in its own file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/messages/localized_message.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_command_summary.hpp"

namespace brevora {

// A set of byte values, built at compile time.
class SummaryByteSet {
public:
    constexpr SummaryByteSet() = default;

    static constexpr SummaryByteSet of(char byte) {
        SummaryByteSet set;
        set.add(static_cast<unsigned char>(byte));
        return set;
    }
    template <class Predicate>
    static constexpr SummaryByteSet where(Predicate predicate) {
        SummaryByteSet set;
        for (unsigned byte = 0; byte < 256; ++byte) {
            if (predicate(static_cast<unsigned char>(byte))) set.add(static_cast<unsigned char>(byte));
        }
        return set;
    }

    constexpr bool contains(unsigned char byte) const { return (words_[byte >> 6] >> (byte & 63)) & 1U; }

private:
    constexpr void add(unsigned char byte) { words_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }

    std::array<std::uint64_t, 4> words_{};
};

// What a line must show for its rule to be worth trying: its first byte or its last byte in a
// set, or nothing (the rule is tried on every line). A gate must hold for every line its rule
// takes: the dispatcher skips the rule on the other lines, and the result must be that of
// trying every rule in order.
struct SummaryRuleGate {
    enum class Position : std::uint8_t { FirstByte, LastByte, Anywhere };

    Position position = Position::Anywhere;
    SummaryByteSet bytes;

    static constexpr SummaryRuleGate first_byte(SummaryByteSet bytes) { return {Position::FirstByte, bytes}; }
    static constexpr SummaryRuleGate last_byte(SummaryByteSet bytes) { return {Position::LastByte, bytes}; }
    static constexpr SummaryRuleGate anywhere() { return {}; }
    // Lines that begin with `literal` (or are exactly it).
    static constexpr SummaryRuleGate starting(std::string_view literal) {
        return first_byte(SummaryByteSet::of(literal.front()));
    }
    // Lines that end with `literal`.
    static constexpr SummaryRuleGate ending(std::string_view literal) {
        return last_byte(SummaryByteSet::of(literal.back()));
    }
    // Lines that begin with `literal` once their leading white space is gone: any first byte
    // that can begin white space (ASCII blanks and controls, every non-ASCII byte) or the
    // literal's first byte.
    static constexpr SummaryRuleGate starting_after_indent(std::string_view literal) {
        const char first = literal.front();
        return first_byte(SummaryByteSet::where([first](unsigned char byte) {
            return byte <= 0x20 || byte >= 0x7F || byte == static_cast<unsigned char>(first);
        }));
    }
};

// Nothing when the rule does not take the line; else the line's summary, which ends the chain.
using VcsSummaryFunction = std::optional<std::string> (*)(std::string_view line);

// One rule of the chain: its gate and its function.
struct VcsSummaryRule {
    SummaryRuleGate gate;
    VcsSummaryFunction summarize = nullptr;

    std::optional<std::string> operator()(std::string_view line) const { return summarize(line); }
};

// A literal usable as a template argument: exact_line_rule<"git worktree list", "git wt list">.
template <std::size_t N>
struct RuleLiteral {
    char text[N];
    constexpr RuleLiteral(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// Fills the "{}" of a summary template with the values, in order.
template <class... Values>
std::string fill_summary_template(std::string_view summary_template, const Values&... values) {
    const MessageArg args[] = {MessageArg(values)...};
    return fill_placeholders(summary_template, args);
}

// A text cut at the first occurrence of a literal, which belongs to neither side.
struct SummaryCut {
    std::string_view before;
    std::string_view after;
};

inline std::optional<SummaryCut> cut_at_first(std::string_view text, std::string_view literal) noexcept {
    const std::size_t at = text.find(literal);
    if (at == std::string_view::npos) return std::nullopt;
    return SummaryCut{text.substr(0, at), text.substr(at + literal.size())};
}

// ---- Edits applied to a rule's text before it fills the template ---------------------------

// Every occurrence of `From` (left to right, never overlapping) replaced by `To`.
template <RuleLiteral From, RuleLiteral To>
struct ReplaceAll {
    static std::string apply(std::string_view text) { return replace_all_literal(text, From.view(), To.view()); }
};

// The first occurrence of `From` replaced by `To`.
template <RuleLiteral From, RuleLiteral To>
struct ReplaceFirst {
    static std::string apply(std::string_view text) {
        const std::optional<SummaryCut> cut = cut_at_first(text, From.view());
        if (!cut) return std::string(text);
        std::string out(cut->before);
        out.append(To.view()).append(cut->after);
        return out;
    }
};

// Every trailing `C` removed.
template <char C>
struct StripTrailing {
    static std::string apply(std::string_view text) {
        static constexpr char kByte[] = {C};
        return std::string(trim_end_any(text, std::string_view(kByte, 1)));
    }
};

// Leading and trailing white space removed.
struct TrimWhiteSpace {
    static std::string apply(std::string_view text) { return std::string(trim(text)); }
};

// The text after each edit in turn.
template <class... Edits>
std::string apply_edits(std::string_view text) {
    std::string out(text);
    ((out = Edits::apply(out)), ...);
    return out;
}

// ---- Builders ------------------------------------------------------------------------------

namespace summary_rule_detail {

template <RuleLiteral Line, RuleLiteral Output>
std::optional<std::string> exact_line(std::string_view line) {
    if (line != Line.view()) return std::nullopt;
    return std::string(Output.view());
}

template <RuleLiteral Prefix, RuleLiteral Output>
std::optional<std::string> prefix_fixed(std::string_view line) {
    if (!line.starts_with(Prefix.view())) return std::nullopt;
    return std::string(Output.view());
}

template <RuleLiteral Prefix, RuleLiteral Template, class... Edits>
std::optional<std::string> prefix(std::string_view line) {
    if (!line.starts_with(Prefix.view())) return std::nullopt;
    const std::string_view rest = line.substr(Prefix.view().size());
    return shorter_or_input(line, fill_summary_template(Template.view(), apply_edits<Edits...>(rest)));
}

template <RuleLiteral Prefix, class... Edits>
std::optional<std::string> whole_line(std::string_view line) {
    if (!line.starts_with(Prefix.view())) return std::nullopt;
    return shorter_or_input(line, apply_edits<Edits...>(line));
}

template <RuleLiteral Suffix, RuleLiteral Template>
std::optional<std::string> suffix(std::string_view line) {
    if (!line.ends_with(Suffix.view())) return std::nullopt;
    const std::string_view head = line.substr(0, line.size() - Suffix.view().size());
    return shorter_or_input(line, fill_summary_template(Template.view(), head));
}

template <RuleLiteral Prefix, RuleLiteral Suffix, RuleLiteral Template>
std::optional<std::string> enclosed(std::string_view line) {
    if (!line.starts_with(Prefix.view())) return std::nullopt;
    const std::string_view rest = line.substr(Prefix.view().size());
    if (!rest.ends_with(Suffix.view())) return std::nullopt;
    const std::string_view inner = rest.substr(0, rest.size() - Suffix.view().size());
    return shorter_or_input(line, fill_summary_template(Template.view(), inner));
}

template <RuleLiteral Prefix, RuleLiteral Separator, RuleLiteral Template, class... AfterEdits>
std::optional<std::string> prefix_split(std::string_view line) {
    if (!line.starts_with(Prefix.view())) return std::nullopt;
    const std::optional<SummaryCut> cut = cut_at_first(line.substr(Prefix.view().size()), Separator.view());
    if (!cut) return std::nullopt;
    return shorter_or_input(line,
                            fill_summary_template(Template.view(), cut->before, apply_edits<AfterEdits...>(cut->after)));
}

}  // namespace summary_rule_detail

// Takes a line equal to `Line`, byte for byte; its summary is `Output`.
template <RuleLiteral Line, RuleLiteral Output>
inline constexpr VcsSummaryRule exact_line_rule{SummaryRuleGate::starting(Line.view()),
                                                &summary_rule_detail::exact_line<Line, Output>};

// Takes a line that begins with `Prefix`; its summary is the fixed text `Output`.
template <RuleLiteral Prefix, RuleLiteral Output>
inline constexpr VcsSummaryRule prefix_fixed_rule{SummaryRuleGate::starting(Prefix.view()),
                                                  &summary_rule_detail::prefix_fixed<Prefix, Output>};

// Takes a line that begins with `Prefix`; its summary is `Template` filled with the rest of the
// line after the edits, when that is shorter than the line.
template <RuleLiteral Prefix, RuleLiteral Template, class... Edits>
inline constexpr VcsSummaryRule prefix_rule{SummaryRuleGate::starting(Prefix.view()),
                                            &summary_rule_detail::prefix<Prefix, Template, Edits...>};

// Takes a line that begins with `Prefix`; its summary is the whole line after the edits, when
// that is shorter.
template <RuleLiteral Prefix, class... Edits>
inline constexpr VcsSummaryRule whole_line_rule{SummaryRuleGate::starting(Prefix.view()),
                                                &summary_rule_detail::whole_line<Prefix, Edits...>};

// Takes a line that ends with `Suffix`; its summary is `Template` filled with the head (the
// line without the suffix), when that is shorter.
template <RuleLiteral Suffix, RuleLiteral Template>
inline constexpr VcsSummaryRule suffix_rule{SummaryRuleGate::ending(Suffix.view()),
                                            &summary_rule_detail::suffix<Suffix, Template>};

// Takes a line that begins with `Prefix` and whose rest ends with `Suffix` (the two never
// overlap); its summary is `Template` filled with the text between them, when shorter.
template <RuleLiteral Prefix, RuleLiteral Suffix, RuleLiteral Template>
inline constexpr VcsSummaryRule enclosed_rule{SummaryRuleGate::starting(Prefix.view()),
                                              &summary_rule_detail::enclosed<Prefix, Suffix, Template>};

// Takes a line that begins with `Prefix` and whose rest contains `Separator`; its summary is
// `Template` filled with the text before the separator's first occurrence and the text after
// it (after the edits), when shorter. A template with one "{}" takes the text before only.
template <RuleLiteral Prefix, RuleLiteral Separator, RuleLiteral Template, class... AfterEdits>
inline constexpr VcsSummaryRule prefix_split_rule{
    SummaryRuleGate::starting(Prefix.view()),
    &summary_rule_detail::prefix_split<Prefix, Separator, Template, AfterEdits...>};

}  // namespace brevora
