#include "plugins/smart_path_plugin/smart_path_plugin.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include "core/path_compressor/compact_paths.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/kubernetes_docker_plugin/container_markers.hpp"
#include "plugins/plugin_common/gutter_label.hpp"
#include "plugins/pytest_plugin/pytest_run_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::smart_path_plugin::methods";

constexpr std::array<std::string_view, 6> kDiagnosticStarts = {
    "-->", "warning:", "note:", "help:", "error:", "error[",
};

// Line starts that belong to build, test, container, cluster and package tools.
constexpr std::array<std::string_view, 21> kToolLineStarts = {
    "=> [internal]",  "failed to solve:", "writing image sha256:", kBuildKitNamingMarker,
    "CONTAINER ID",   "kubectl ",         "deployment.apps/",      "statefulset.apps/",
    "daemonset.apps/", "waiting for deployment", "error: deployment", "node_modules",
    "npm ",           "npm_",             "pnpm ",                 "yarn ",
    "npx ",           "at async ",        "jest ",                 "PASS ",
    "FAIL ",
};

// For each first byte, the starts of a list that begin with it (bit i for start i): most lines
// are told apart from the starts by their first byte, the others compared with those few alone.
using StartsByFirstByte = std::array<std::uint32_t, 256>;

template <std::size_t N>
constexpr StartsByFirstByte starts_by_first_byte(const std::array<std::string_view, N>& starts) {
    static_assert(N <= 32, "one bit per start");
    StartsByFirstByte by_first{};
    for (std::size_t i = 0; i < N; ++i) by_first[static_cast<unsigned char>(starts[i].front())] |= 1u << i;
    return by_first;
}

constexpr StartsByFirstByte kDiagnosticStartsByFirstByte = starts_by_first_byte(kDiagnosticStarts);
constexpr StartsByFirstByte kToolStartsByFirstByte = starts_by_first_byte(kToolLineStarts);

// Whether the line begins with one of `starts` whose bits `listed` holds.
template <std::size_t N>
bool starts_with_one_of(std::string_view line, const std::array<std::string_view, N>& starts, std::uint32_t listed) {
    for (; listed != 0; listed &= listed - 1) {
        if (line.starts_with(starts[static_cast<std::size_t>(std::countr_zero(listed))])) return true;
    }
    return false;
}

// Whether the line (not empty) begins with one of `starts`; kept inline, since most lines are
// told apart by the table alone.
template <std::size_t N>
[[gnu::always_inline]] inline bool starts_with_listed(std::string_view line, const std::array<std::string_view, N>& starts,
                                                      const StartsByFirstByte& by_first) {
    const std::uint32_t listed = by_first[static_cast<unsigned char>(line.front())];
    return listed != 0 && starts_with_one_of(line, starts, listed);
}

constexpr std::array<std::string_view, 4> kScriptFrameExtensions = {".js:", ".cjs:", ".mjs:", ".ts:"};

constinit const Lazy<LiteralMatcher> kToolLineContents{[] {
    return LiteralMatcher({" test result:", "docker build", "docker buildx", "docker compose",
                           "docker-compose", "node:internal/", "internal/modules/cjs/loader.js",
                           " jest ", "eslint", "webpack", "vitest"});
}};

constexpr float kLowConfidence = 0.15f;
constexpr float kHighConfidence = 0.9f;

// "#12 [internal] load build definition": a numbered build step of a container build.
bool is_build_step_line(std::string_view line) {
    if (!line.starts_with('#')) return false;
    const WhitespaceWords words = whitespace_words(line);
    if (words.begin() == words.end()) return false;
    const std::string_view word = *words.begin();
    return word.size() > 1 && word.front() == '#' &&
           std::all_of(word.begin() + 1, word.end(), [](char c) { return is_ascii_digit(c); }) &&
           contains(line, "[internal]");
}

// "at foo (/app/x.js:10:5)": a frame of a script stack trace.
bool is_script_stack_frame(std::string_view line) {
    return line.starts_with("at ") && contains(line, "(") &&
           std::any_of(kScriptFrameExtensions.begin(), kScriptFrameExtensions.end(),
                       [&](std::string_view ext) { return contains(line, ext); });
}

// "==== short test summary info ====", "==== 2 failed, 1 passed in 0.03s ====": a row of "=" that
// opens or closes a section of a pytest run, whose summary names a test file on most lines.
bool is_pytest_section_row(std::string_view line) {
    return line.front() == '=' && pytest_plugin::ends_section(pytest_plugin::line_kind(line));
}

// A line (leading white space removed, not empty) that starts like the output of a tool a
// specific plugin knows better; the tool words within lines are tested apart (holds_tool_word_line).
bool is_tool_signature_line(std::string_view line) {
    return (line.starts_with("goroutine ") && contains(line, "[") && contains(line, "]")) ||
           line.starts_with("Compiling ") ||
           (line.starts_with("Finished ") && contains(line, "] target(s) in")) ||
           (line.starts_with("running ") && contains(line, " test")) ||
           starts_with_listed(line, kToolLineStarts, kToolStartsByFirstByte) ||
           is_build_step_line(line) || is_script_stack_frame(line) || is_pytest_section_row(line);
}

// Whether some line, its leading white space removed, holds a tool word. A tool word within a
// line is one within the text, so one search of the text spares most texts a search per line.
bool holds_tool_word_line(const Slice& slice) {
    if (!kToolLineContents->is_match(slice.text.view())) return false;
    for (const std::string_view line : lines(slice)) {
        if (kToolLineContents->is_match(trim_start(line))) return true;
    }
    return false;
}

// Whether paths are the main content of a text of `non_blank` non-blank lines: at least half of
// them hold one (line_holds_path). The lines are read only until the answer is settled. The next
// "/" and "\\" are found across the text, not line by line: a line without either holds no path.
bool paths_are_main_content(const Slice& slice, std::size_t non_blank) {
    const std::string_view text = slice.text.view();
    const std::size_t needed = (non_blank + 1) / 2;
    std::size_t seen = 0;
    std::size_t with_path = 0;
    std::size_t slash = text.find('/');
    std::size_t backslash = text.find('\\');
    for (const std::string_view line : lines(slice)) {
        if (with_path >= needed) return true;
        if (with_path + (non_blank - seen) < needed) return false;
        if (trim_start(line).empty()) continue;
        ++seen;
        const auto start = static_cast<std::size_t>(line.data() - text.data());
        if (slash < start) slash = text.find('/', start);
        if (backslash < start) backslash = text.find('\\', start);
        if (std::min(slash, backslash) >= start + line.size()) continue;
        with_path += line_holds_path(line) ? 1 : 0;
    }
    return with_path >= needed;
}

// A source gutter ("   |  ^^^") stands behind the column of line numbers, so white space comes
// before its "|"; a line that begins with "|" (a branch of a commit graph, a table row) is none.
bool is_gutter_line(std::string_view line) {
    const std::string_view start = trim_start(line);
    return start.size() < line.size() && start.starts_with('|');
}

// The lines of the text with their gutter lines dropped, each ending in "\n"; a gutter line that
// carries a label keeps it ("   |  ^^^ expected `u32`" becomes "   | expected `u32`").
std::string drop_gutter_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (std::string_view line : lines(text)) {
        if (is_gutter_line(line)) {
            const std::string_view label = gutter_label(line);
            if (label.empty()) continue;
            append_label_line(line, label, out);
        } else {
            out.append(line);
        }
        out += '\n';
    }
    return out;
}

// A line (leading white space removed) that begins a compiler diagnostic or its source arrow.
bool is_diagnostic_line(std::string_view trimmed) {
    return trimmed.size() >= 3 && starts_with_listed(trimmed, kDiagnosticStarts, kDiagnosticStartsByFirstByte);
}

bool holds_diagnostic_line(LineRange lines) {
    for (std::string_view line : lines) {
        if (is_diagnostic_line(trim_start(line))) return true;
    }
    return false;
}

// The slice as a terminal shows it: a line that carriage returns rewrite at its last state, as the
// fallback cleaner reads it (its line ends then "\n"). Bytes that are no UTF-8 text are no
// terminal's output and stand as they are.
CowText shown_slice(const Slice& slice) {
    const std::string_view text = slice.text.view();
    if (!has_overwriting_cr(text) || !is_valid_utf8(text)) return CowText::borrowed(text);
    return with_overwrites_resolved(text);
}

// The text of the token: written once, where the gutters are dropped or a path is compacted.
PluginOutput compact_slice(const Slice& slice, PluginCallContext& ctx) {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    CowText shown = shown_slice(slice);
    std::string_view text = shown.view();
    std::string without_gutters;
    if (holds_diagnostic_line(LineRange(text, LineModel::Lines, line_feeds(slice, text)))) {
        without_gutters = drop_gutter_lines(text);
        text = without_gutters;
    }
    CowText compacted = compact_paths_in_text(text, ctx.dict_manager);
    PluginOutput output;
    if (compacted.is_owned()) {
        output.tokens.push_back(Token::make_text(std::move(compacted).into_string()));
    } else if (text.data() == without_gutters.data()) {
        output.tokens.push_back(Token::make_text(std::move(without_gutters)));
    } else {
        output.tokens.push_back(Token::make_text(std::move(shown).into_string()));
    }
    output.plugin_name = kSmartPathPluginName;
    return output;
}

}  // namespace

bool has_diagnostic_arrows(std::string_view text) { return holds_diagnostic_line(lines(text)); }

std::type_index SmartPathPlugin::type_id() const { return typeid(SmartPathPlugin); }

std::pair<bool, float> SmartPathPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    if (!has_path_separator(text)) return {false, 0.0f};
    // One pass finds the lines that start like diagnostics or other tools' output (either bids
    // low) and counts the non-blank lines; a second, only when it found none, weighs the paths.
    // The tool words can only lower a high bid, so they are looked for last, and only then.
    std::size_t non_blank = 0;
    for (std::string_view line : lines(slice)) {
        const std::string_view trimmed = trim_start(line);
        if (trimmed.empty()) continue;
        ++non_blank;
        if (is_diagnostic_line(trimmed) || is_tool_signature_line(trimmed)) return {true, kLowConfidence};
    }
    const bool high = paths_are_main_content(slice, non_blank) && !holds_tool_word_line(slice);
    return {true, high ? kHighConfidence : kLowConfidence};
}

namespace {
constexpr std::string_view kClaimLiterals[] = {"/", "\\"};
}  // namespace

ClaimLiterals SmartPathPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput SmartPathPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx);
}

PluginOutput SmartPathPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx);
}

}  // namespace brevora
