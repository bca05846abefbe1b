/*
 * Shortens p4 listings line by line. One shared frame walks the text, leaves out the command lines
 * and hands each remaining line to a rule, which appends its result to a common P4OutputLines. The
 * three compactors differ just in that rule: join the words, also drop a header, or cut each word
 * at "@".
 */
#include "plugins/vcs_p4_plugin/p4_listings.hpp"

#include "core/utils/diagnostics.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_line_rules.hpp"

namespace brevora {

namespace {

// The listing frame: each line that is not blank nor a command line given to `rule` (which may
// add one line), the first command line put back in front.
template <class Rule>
std::string compact_p4_listing(std::string_view text, Rule rule) {
    P4OutputLines out;
    for_each_p4_line(text, [&](std::string_view t) {
        if (!is_p4_command_line(t)) rule(t, out);
    });
    // The input is used twice: as the result when the rule collected nothing, and as the place
    // from which the command line is taken.
    return prepend_command_line(text, std::move(out).take_or(text));
}

}  // namespace

std::string compact_p4_workspaces(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_workspaces", DiagLevel::Trace};
    return compact_p4_listing(text, [](std::string_view t, P4OutputLines& out) {
        out.add(collapse_inline_whitespace(t, kP4MethodsTarget));
    });
}

std::string compact_p4_depot(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_depot", DiagLevel::Trace};
    return compact_p4_listing(text, [](std::string_view t, P4OutputLines& out) {
        std::string line = collapse_inline_whitespace(t, kP4MethodsTarget);
        // Comparing after the collapse lets a header padded into columns match too.
        if (line != "Depot depottype description") out.add(line);
    });
}

std::string compact_p4_users(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_users", DiagLevel::Trace};
    return compact_p4_listing(text, [](std::string_view t, P4OutputLines& out) {
        std::string& line = out.next();
        bool first = true;
        for (const std::string_view word : whitespace_words(t)) {
            if (!first) line += ' ';
            first = false;
            // Without "@" find gives npos and the whole word stays: "dev1 <dev1@host> (Dev)" gives
            // "dev1 <dev1 (Dev)".
            line += word.substr(0, word.find('@'));
        }
    });
}

}  // namespace brevora
