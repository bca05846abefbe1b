/*
 * Rewrites p4 tag listings and branch or label listings into shorter records, one line at a time.
 * The `_for_ai` entries pass their text as both header source and body source, while the
 * two-argument functions let a caller supply them separately. Lines visited by for_each_p4_line go
 * through the helpers here and gather in a local P4OutputLines. take_or then consumes that
 * collection, and prepend_command_line works on its result, so the header step comes last. No
 * state outlives a call.
 */
#include "plugins/vcs_p4_plugin/p4_tags_branches.hpp"

#include <optional>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_line_rules.hpp"

namespace brevora {

namespace {

// "TAG:{name} N:{target}" of "Tag {name} marked on {target}.", none when either is empty.
std::optional<std::string> tag_record(std::string_view t) {
    constexpr std::string_view kTag = "Tag ";
    constexpr std::string_view kMarkedOn = " marked on ";
    if (!t.starts_with(kTag)) return std::nullopt;
    // The search starts behind "Tag " so that `marked - kTag.size()` cannot wrap: in "Tag marked
    // on x" the phrase begins at 3, inside the prefix, and is not found.
    const std::size_t marked = t.find(kMarkedOn, kTag.size());
    if (marked == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim(t.substr(kTag.size(), marked - kTag.size()));
    const std::string_view after = t.substr(marked + kMarkedOn.size());
    const WhitespaceWords words(after);
    // Only the first word after the phrase becomes the target and further words are dropped. The
    // begin/end test keeps an empty remainder from being dereferenced; it ends as an empty target
    // and no record.
    const std::string_view first = words.begin() == words.end() ? std::string_view{} : *words.begin();
    const std::string_view target = trim_end_repeats(first, ".");
    if (name.empty() || target.empty()) return std::nullopt;
    std::string record = "TAG:";
    record += name;
    record += " N:";
    record += target;
    return record;
}

// "{prefix}:{name} {date without "/"} {further words}" of a "Branch " or "Label " line.
std::string branch_label_record(std::string_view prefix, std::string_view rest) {
    std::string record(prefix);
    record += ':';
    std::size_t index = 0;
    for (const std::string_view word : whitespace_words(rest)) {
        // Position alone selects the date: the second word loses its slashes without a check of
        // its form. "rel1 2024/03/01 'First cut'" gives "rel1", then " 20240301", then each later
        // word behind a single blank.
        if (index == 1) {
            record += ' ';
            for (const char c : word) {
                if (c != '/') record += c;
            }
        } else {
            if (index > 1) record += ' ';
            record += word;
        }
        ++index;
    }
    // With no second word there is no date to rewrite, so the rest is returned as written, inner
    // and outer blanks included.
    if (index < 2) return std::string(prefix) + ":" + std::string(rest);
    return record;
}

// The substr offsets 7, 6 and 5 are the lengths of "Branch ", "Label " and "View:" and must change
// together with those literals.
void add_branch_label_line(std::string_view t, P4OutputLines& out) {
    if (t.starts_with("Branch ")) {
        out.add(branch_label_record("BR", t.substr(7)));
    } else if (t.starts_with("Label ")) {
        out.add(branch_label_record("LB", t.substr(6)));
    } else if (t.starts_with("View:")) {
        // The view's paths stay as written: aliases for their prefixes would need a legend this
        // line cannot carry.
        std::string& line = out.next();
        line += "V:";
        line += trim(t.substr(5));
    } else {
        out.add(t);
    }
}

}  // namespace

std::string compact_p4_tag_lines(std::string_view header_source, std::string_view body_source) {
    P4OutputLines out;
    for_each_p4_line(body_source, [&](std::string_view t) {
        if (is_p4_command_line(t)) return;
        if (std::optional<std::string> record = tag_record(t)) {
            out.add(*record);
        } else {
            out.add(t);
        }
    });
    return prepend_command_line(header_source, std::move(out).take_or(body_source));
}

std::string compact_p4_branch_label_lines(std::string_view header_source, std::string_view body_source) {
    P4OutputLines out;
    for_each_p4_line(body_source, [&](std::string_view t) { add_branch_label_line(t, out); });
    return prepend_command_line(header_source, std::move(out).take_or(body_source));
}

std::string compact_p4_tag_for_ai(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_tag_for_ai", DiagLevel::Trace};
    return compact_p4_tag_lines(text, text);
}

std::string compact_p4_branch_label_for_ai(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_branch_label_for_ai", DiagLevel::Trace};
    return compact_p4_branch_label_lines(text, text);
}

}  // namespace brevora
