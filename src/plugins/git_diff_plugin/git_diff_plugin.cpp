#include "plugins/git_diff_plugin/git_diff_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::git_diff_plugin::methods";

constinit const LazyRegex kGitDiffHunkRegex{
    R"(^@@ -(?P<os>\d+),(?P<ol>\d+) \+(?P<ns>\d+),(?P<nl>\d+) @@)"};

constexpr std::string_view kHunkPrefix = "@@ -";

// The hunk header at the start of `line` ("@@ -1,7 +1,7 @@"), without any heading after it.
std::optional<std::string_view> hunk_header(std::string_view line) {
    if (!line.starts_with(kHunkPrefix)) return std::nullopt;
    if (const auto match = kGitDiffHunkRegex->find(line)) return match->text;
    return std::nullopt;
}

void write_line(std::string& out, std::string_view line) {
    out.append(line);
    out += '\n';
}

// The body of one hunk: held-back context lines, the count of those dropped, and how many
// lines after the last change are still written straight away.
class HunkBody {
public:
    HunkBody(std::string& out, std::size_t context_lines)
        : out_(out), held_(context_lines), context_lines_(context_lines) {}

    void reset() {
        count_ = 0;
        first_ = 0;
        suppressed_ = 0;
        trailing_ = 0;
    }

    void context_line(std::string_view content) {
        if (trailing_ > 0) {
            write_context(content);
            --trailing_;
            return;
        }
        if (context_lines_ == 0) {
            ++suppressed_;
            return;
        }
        if (count_ == context_lines_) {
            first_ = (first_ + 1) % context_lines_;
            --count_;
            ++suppressed_;
        }
        held_[(first_ + count_) % context_lines_] = content;
        ++count_;
    }

    void changed_line(std::string_view line) {
        flush();
        write_line(out_, line);
        trailing_ = context_lines_;
    }

    // A line that belongs to no category ("\ No newline at end of file", an empty line): it
    // follows everything read before it.
    void other_line(std::string_view line) {
        flush();
        write_line(out_, line);
    }

    // Writes the count line and the held-back lines.
    void flush() {
        if (suppressed_ > 0) {
            fmt::format_to(std::back_inserter(out_), "  ... {} context lines suppressed ...\n", suppressed_);
            suppressed_ = 0;
        }
        for (std::size_t i = 0; i < count_; ++i) write_context(held_[(first_ + i) % context_lines_]);
        count_ = 0;
        first_ = 0;
    }

private:
    void write_context(std::string_view content) {
        out_.append("  ");
        write_line(out_, content);
    }

    std::string& out_;
    std::vector<std::string_view> held_;  // ring of at most K views into the input
    std::size_t context_lines_;
    std::size_t count_ = 0;
    std::size_t first_ = 0;
    std::uint64_t suppressed_ = 0;
    std::size_t trailing_ = 0;
};

PluginOutput compact_slice(std::string_view text, std::size_t context_lines) {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    PluginOutput output;
    output.tokens.push_back(Token::make_text(guard_no_inflation(text, compact_unified_diff(text, context_lines))));
    output.plugin_name = kGitDiffPluginName;
    return output;
}

}  // namespace

std::string compact_unified_diff(std::string_view text, std::size_t context_lines) {
    std::string out;
    out.reserve(text.size() + 1);
    HunkBody hunk(out, context_lines);
    bool in_hunk = false;

    for (const std::string_view line : lines(text)) {
        if (in_hunk) {
            if (line.starts_with("diff --git") || hunk_header(line)) {
                hunk.flush();
                in_hunk = false;
            } else if (line.starts_with(' ')) {
                hunk.context_line(line.substr(1));
                continue;
            } else if (line.starts_with('+') || line.starts_with('-')) {
                hunk.changed_line(line);
                continue;
            } else {
                hunk.other_line(line);
                continue;
            }
        }
        // Outside a hunk every line is copied as it is (file headers, "index", "---" and "+++"
        // lines included), except hunk headers, which lose their trailing heading.
        if (const auto hunk_start = hunk_header(line)) {
            write_line(out, *hunk_start);
            hunk.reset();
            in_hunk = true;
        } else {
            write_line(out, line);
        }
    }
    if (in_hunk) hunk.flush();
    return out;
}

std::type_index GitDiffPlugin::type_id() const { return typeid(GitDiffPlugin); }

std::pair<bool, float> GitDiffPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    float confidence = 0.0f;
    if (contains(text, "diff --git")) confidence += 0.6f;
    if (contains(text, "--- a/")) confidence += 0.2f;
    if (contains(text, "+++ b/")) confidence += 0.2f;
    if (hunk_header(text)) confidence += 0.5f;
    return {confidence > 0.4f, std::min(confidence, 1.0f)};
}

PluginOutput GitDiffPlugin::compress(const Slice& slice, PluginCallContext& /*ctx*/) const {
    return compact_slice(slice.text.view(), context_lines);
}

PluginOutput GitDiffPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

}  // namespace brevora
