#include "plugins/ci_log_plugin/ci_log_plugin.hpp"

#include <array>
#include <deque>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/parted_section_header.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_envelope.hpp"
#include "plugins/ci_log_plugin/ci_log_compaction.hpp"
#include "plugins/ci_log_plugin/ci_log_lines.hpp"
#include "plugins/ci_log_plugin/ci_runner_lines.hpp"
#include "plugins/ci_log_plugin/ci_step_recognition.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ci_log_plugin::methods";
constexpr float kConfidence = 0.94f;

// An input below this many bytes is compressed whole: every line that is no runner line comes
// back after the summary, the lines of steps that passed included.
constexpr std::size_t kShortInput = 2048;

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

// The slice's lines (lines_inclusive) as the compaction reads them and as the slice holds them.
std::vector<CiLogLine> log_lines(const LineRange& inclusive_lines) {
    std::vector<CiLogLine> out;
    for (const std::string_view written : inclusive_lines) {
        std::string_view read = written;
        if (read.ends_with('\n')) read.remove_suffix(1);
        if (read.ends_with('\r')) read.remove_suffix(1);
        out.push_back(CiLogLine{read, written});
    }
    return out;
}

// The slice's summary gives the status of the whole input that the slice is part of: a run that
// failed anywhere is a failed run in every slice's summary. The lines that are not the runner's
// stay as written after it; the steps that closed and passed collapse unless the input is short.
PluginOutput compact_slice(const Slice& slice, const PluginCallContext& ctx) {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    const std::optional<std::string_view> run_status =
        ctx.input != nullptr ? std::optional(ctx.input->derived(&ci_run_status)) : std::nullopt;
    const std::size_t input_size = ctx.input != nullptr ? ctx.input->text().size() : text.size();
    const CowText plain = strip_ansi_cow(text);
    // A slice without escapes is read as it is, its lines from its line table.
    std::vector<CiLogLine> lines =
        log_lines(LineRange(plain.view(), LineModel::Inclusive, line_feeds(slice, plain.view())));
    settle_ci_line_fates(lines, input_size >= kShortInput);
    std::string signalled =
        keep_error_signal(text, compact_ci_log_keeping(plain.view(), lines, run_status), kCounterRecords);
    return single_text_output(keep_final_line_feed(text, guard_no_inflation(text, std::move(signalled))),
                              kCiLogPluginName);
}

}  // namespace

std::type_index CiLogPlugin::type_id() const { return typeid(CiLogPlugin); }

std::pair<bool, float> CiLogPlugin::can_handle(const Slice& slice) const {
    return {holds_ci_run(slice.text.view(), lf_pieces(slice)), kConfidence};
}

ClaimLiterals CiLogPlugin::claim_literals() const { return ClaimLiterals::any_of(runner_line_literals()); }

PluginOutput CiLogPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx);
}

PluginOutput CiLogPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx);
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

bool CiLogPlugin::keeps_repeated_line(std::string_view block) const {
    if (block.ends_with('\n')) block.remove_suffix(1);
    return static_cast<bool>(read_runner_line(block));
}

std::optional<std::pair<std::string, std::string>> CiLogPlugin::peel_document(std::string_view text) const {
    const DiagSpan span{kTarget, "peel_document", DiagLevel::Trace};
    // The pipeline peels before it unwraps: behind their time stamps the runner's lines would go
    // unseen, and the outline of a failed run would read as a success.
    const std::optional<std::string> unwrapped = unwrap_ci_envelope(text);
    const std::string_view log = unwrapped ? std::string_view(*unwrapped) : text;
    if (!holds_ci_run(log)) return std::nullopt;
    // The summary reads each line without its terminal escapes, as compress does; the body keeps
    // them. Each line is stripped on its own: an escape sequence removed from the text as a whole
    // may take a line with it.
    const std::vector<std::string_view> raw_lines = split_lines(log);
    std::deque<std::string> owned;  // lines read without escapes, or rejoined with their headers
    const auto plain = [&owned](std::string_view line) {
        CowText stripped = strip_ansi_cow(line);
        return stripped.is_owned() ? std::string_view(owned.emplace_back(std::move(stripped).into_string())) : line;
    };
    std::vector<CiLogLine> lines;
    for (std::size_t i = 0; i < raw_lines.size(); ++i) {
        std::string_view read = plain(raw_lines[i]);
        std::string_view written = raw_lines[i];
        if (i + 1 < raw_lines.size() && is_parted_section_header(raw_lines[i], raw_lines[i + 1])) {
            // Read as the runner wrote it: marker, carriage return, header.
            read = owned.emplace_back(fmt::format("{}\r{}", read, plain(raw_lines[++i])));
            written = std::string_view(written.data(), raw_lines[i].data() + raw_lines[i].size() - written.data());
        }
        lines.push_back(CiLogLine{read, written});
    }
    // Below the paragraph limit every line that is no runner line stays.
    settle_ci_line_fates(lines, false);
    JoinedLines outline;
    JoinedLines body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A step's header is read in the outline, and one that stays is also in the body.
        const bool stays = stays_as_written(lines[i].fate);
        if (i == 0 || !stays || lines[i].fate == CiLineFate::Header || parse_step_name(trim(lines[i].text))) {
            outline.append(lines[i].text);
        }
        if (i > 0 && stays) body.append(lines[i].written);
    }
    if (!body.any) return std::nullopt;
    // The outline lines are summarised, not moved: the body lines keep their order below the
    // summary, and the log its final line end. The summary counts the errors of the body too.
    if (log.ends_with('\n')) body.text += '\n';
    return std::pair{compact_ci_outline(outline.text, lines, ci_run_status(log)), std::move(body.text)};
}

}  // namespace brevora
