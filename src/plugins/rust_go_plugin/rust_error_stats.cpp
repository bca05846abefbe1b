/*
 * Tallies rustc error codes line by line and renders them as one record line. The same counting
 * serves a slice and, through error_code_census, a whole input, whose tally becomes sorted text of
 * code, count and first-line hash. Given a whole input, the slice looks its codes up in that text,
 * keeps those whose first-line hash agrees and takes the input's count in place of its own. The
 * hashes come from std::hash, so a census is comparable only within one run of the program.
 */
#include "plugins/rust_go_plugin/rust_error_stats.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/sorted_lines.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/visible_text.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::rust_go_plugin::methods";

constinit const LazyRegex kErrorCode{R"(error\[(?P<code>E\d+)\])"};

// The code is a view into the counted text, which must outlive the entry.
struct CodeCount {
    std::string_view code;
    std::uint64_t count = 0;
    std::size_t first_line_hash = 0;
};

// The codes of a text, in order of first appearance, each counted once per line that names it
// first.
std::vector<CodeCount> count_error_codes(std::string_view text) {
    std::vector<CodeCount> codes;
    std::unordered_map<std::string_view, std::size_t> index;
    Captures caps;
    for (const std::string_view line : lines(text)) {
        // The plain search spares lines without this text the regex and loses no match, since the
        // pattern begins with the same text.
        if (!contains(line, "error[E") || !kErrorCode->captures_at(line, 0, caps)) continue;
        // A new code maps to the position it is about to take in codes, a known one to the
        // position it has: lines with E0308, E0425, E0308 give 0, 1, 0 and the counts 2 and 1. The
        // count starts at 0 because the increment below runs for new codes too.
        const auto [found, fresh] = index.try_emplace(*caps.name("code"), codes.size());
        if (fresh) codes.push_back({found->first, 0, std::hash<std::string_view>{}(line)});
        ++codes[found->second].count;
    }
    return codes;
}

// The codes whose first line in the whole input is one of the slice's lines, with the input's
// counts, in the slice's order.
std::vector<CodeCount> codes_first_seen_here(std::vector<CodeCount> in_slice, std::string_view census) {
    std::vector<CodeCount> owned;
    for (const CodeCount& code : in_slice) {
        const std::optional<std::string_view> entry = find_sorted_line(census, code.code);
        if (!entry) continue;
        const auto fields = split_at_most<3>(*entry, '\t');
        const std::optional<std::uint64_t> count = parse_u64(fields[1]);
        const std::optional<std::uint64_t> hash = parse_u64(fields[2]);
        if (count && hash && *hash == code.first_line_hash) owned.push_back({code.code, *count, code.first_line_hash});
    }
    return owned;
}

}  // namespace

std::string error_code_census(std::string_view text) {
    const DiagSpan span{kTarget, "error_code_census", DiagLevel::Trace};
    // The input's lines as the slices show them to the plugin, so that a line's hash here is the
    // hash of the same line there.
    const CowText shown = visible_text(text);
    std::vector<CodeCount> codes = count_error_codes(shown.view());
    // The lookup by code in codes_first_seen_here depends on this order.
    std::sort(codes.begin(), codes.end(), [](const CodeCount& a, const CodeCount& b) { return a.code < b.code; });
    std::string census;
    for (const CodeCount& code : codes) {
        fmt::format_to(std::back_inserter(census), "{}\t{}\t{}\n", code.code, code.count, code.first_line_hash);
    }
    return census;
}

std::string extract_error_code_stats(std::string_view text, const WholeInput* input) {
    const DiagSpan span{kTarget, "extract_error_code_stats", DiagLevel::Trace};
    std::vector<CodeCount> codes = count_error_codes(text);
    if (input != nullptr && !codes.empty()) codes = codes_first_seen_here(std::move(codes), input->derived(&error_code_census));
    // This also ends the call when the census leaves the slice no code; its "error:" lines then go
    // unrecorded as well.
    if (codes.empty()) return {};
    std::stable_sort(codes.begin(), codes.end(), [](const CodeCount& a, const CodeCount& b) { return a.count > b.count; });
    std::string record = "[ERROR_STATS] ";
    bool first = true;
    // Shared by both loops, so the first "error:" line is also set off from the last code.
    const auto entry_separator = [&] {
        if (!first) record += "; ";
        first = false;
    };
    for (const CodeCount& code : codes) {
        entry_separator();
        fmt::format_to(std::back_inserter(record), "error[{}] occurred {} times", code.code, code.count);
    }
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        // A header such as 'error[E0308]: ...' has "[" where the colon would be, so it is not
        // repeated here.
        if (t.starts_with("error:") || t.starts_with("For more information")) {
            entry_separator();
            record += t;
        }
    }
    record += '\n';
    return record;
}

}  // namespace brevora
