#include "plugins/ci_log_plugin/ci_log_plugin.hpp"

#include <array>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_envelope.hpp"
#include "plugins/ci_log_plugin/ci_log_compaction.hpp"
#include "plugins/ci_log_plugin/ci_step_recognition.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ci_log_plugin::methods";
constexpr float kConfidence = 0.94f;

constexpr std::string_view kMarkers[] = {
    "::group::",  "::endgroup::", "::error",    "running with gitlab-runner",        "section_start:",
    "section_end:", "[pipeline]", "##[section]", "##[error]",                        "circleci",
    "buildkite-agent", "##teamcity[", "travis_fold:", "travis_time:",                "travis job",
    "[ci]",       "[zozo-ci]",    "### step:",  ">>> [",                             "process completed with exit code",
    "finished: failure", "finished: unstable", "error: job failed", "exited with code",
};
const Lazy<KeywordTable> g_markers{[] { return KeywordTable(kMarkers, KeywordCase::AsciiInsensitive); }};

constexpr std::array<std::string_view, 21> kStructurePrefixes = {
    "::",
    "##[",
    "section_start:",
    "section_end:",
    "##teamcity[",
    "travis_fold:",
    "travis_time:",
    "[pipeline]",
    "finished:",
    "process completed with exit code",
    "error: script returned",
    "error: job failed",
    "running with gitlab-runner",
    "runner image:",
    "preparing workflow directory",
    "### step:",
    ">>> [",
    "[ci] step:",
    "[zozo-ci]",
    "circleci",
    "buildkite-agent",
};

bool is_outline_line(std::string_view t) {
    return parse_step_name(t).has_value() || is_ci_group_end_line(t) || is_ci_structure_line(t);
}

// Lines joined by "\n", an empty first line included.
struct JoinedLines {
    std::string text;
    bool any = false;

    void append(std::string_view line) {
        if (any) text += '\n';
        text.append(line);
        any = true;
    }
};

// Records whose counters ("errors=0", "e=0") hold an error word without telling of an error.
constexpr std::array<std::string_view, 2> kCounterRecords = {"CI|SUMMARY|", "CI|STEP|"};

PluginOutput compact_slice(const Slice& slice) {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    std::string signalled = keep_error_signal(text, compact_ci_log(strip_ansi(text)), kCounterRecords);
    return single_text_output(keep_final_line_feed(text, guard_no_inflation(text, std::move(signalled))),
                              kCiLogPluginName);
}

}  // namespace

bool is_ci_structure_line(std::string_view line) {
    if (line.size() < 2) return false;
    for (const std::string_view prefix : kStructurePrefixes) {
        if (starts_with_ignore_ascii_case(line, prefix)) return true;
    }
    return false;
}

std::type_index CiLogPlugin::type_id() const { return typeid(CiLogPlugin); }

std::pair<bool, float> CiLogPlugin::can_handle(const Slice& slice) const {
    return {g_markers->contains_any(slice.text.view()), kConfidence};
}

ClaimLiterals CiLogPlugin::claim_literals() const { return ClaimLiterals::any_case_blind(kMarkers); }

PluginOutput CiLogPlugin::compress(const Slice& slice, PluginCallContext&) const { return compact_slice(slice); }

PluginOutput CiLogPlugin::compress_in_arena(const Slice& slice, PluginCallContext&) const {
    return compact_slice(slice);
}

std::string CiLogPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return expand_with_dictionary(text, dictionary);
}

bool CiLogPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return expansion_may_change(text, dictionary);
}

std::optional<std::string> CiLogPlugin::unwrap_envelope(std::string_view text) const {
    return unwrap_ci_envelope(text);
}

ClaimLiterals CiLogPlugin::envelope_literals() const { return ClaimLiterals::any_of(ci_envelope_literals()); }

std::optional<std::pair<std::string, std::string>> CiLogPlugin::peel_document(std::string_view text) const {
    const DiagSpan span{kTarget, "peel_document", DiagLevel::Trace};
    // The pipeline peels before it unwraps: behind their time stamps the runner's markers would
    // go unseen, and the outline of a failed run would read as a success. Jenkins prefixes stay:
    // "[Pipeline] { (Test)" opens a stage, "[Pipeline] }" ends it.
    const std::optional<std::string> unwrapped = unwrap_ci_envelope(text, CiLinePrefixes::Stamps);
    const std::string_view log = unwrapped ? std::string_view(*unwrapped) : text;
    // The summary reads the lines without terminal escapes, as compress does; the body keeps them.
    const CowText plain = strip_ansi_cow(log);
    const LineRange plain_lines = lines(plain.view());
    auto plain_line = plain_lines.begin();
    JoinedLines outline;
    JoinedLines body;
    std::vector<CiLogLine> split;
    bool structured = false;  // a line after the first belongs to the outline
    for (const std::string_view line : lines(log)) {
        const std::string_view read = *plain_line++;
        const bool in_outline = !outline.any || is_outline_line(trim(line));
        structured = structured || (in_outline && outline.any);
        if (in_outline) {
            outline.append(read);
        } else {
            body.append(line);
        }
        split.push_back(CiLogLine{read, in_outline});
    }
    // Without a step, group or runner line the text is no CI run: its summary would describe
    // the first line alone.
    if (!body.any || !structured) return std::nullopt;
    // The outline lines are summarised, not moved: the body lines keep their order below the
    // summary, and the log its final line end. The summary counts the errors of the body too.
    if (log.ends_with('\n')) body.text += '\n';
    return std::pair{compact_ci_outline(outline.text, split), std::move(body.text)};
}

}  // namespace brevora
