#include "plugins/git_diff_plugin/git_diff_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::git_diff_plugin::methods";

constinit const LazyRegex kGitDiffHunkRegex{
    R"(^@@ -(?P<os>\d+),(?P<ol>\d+) \+(?P<ns>\d+),(?P<nl>\d+) @@)"};
// The same header with either count left out, as git writes a range of one line ("@@ -3 +3 @@").
constinit const LazyRegex kHunkHeaderRegex{
    R"(^@@ -(?P<os>\d+)(?:,(?P<ol>\d+))? \+(?P<ns>\d+)(?:,(?P<nl>\d+))? @@)"};

constexpr std::string_view kHunkPrefix = "@@ -";

// A hunk header as written (without any heading after its second "@@") and the numbers of old
// and new lines that its body holds.
struct HunkHeader {
    std::string_view text;
    std::uint64_t old_lines = 1;
    std::uint64_t new_lines = 1;
};

// A count left out is 1; one beyond 64 bits never runs out, so its hunk ends at the next header
// or at the end of the text.
std::uint64_t hunk_count(std::optional<std::string_view> digits) {
    if (!digits) return 1;
    return parse_u64(*digits).value_or(std::numeric_limits<std::uint64_t>::max());
}

std::optional<HunkHeader> hunk_header(std::string_view line) {
    if (!line.starts_with(kHunkPrefix)) return std::nullopt;
    const std::optional<Captures> caps = kHunkHeaderRegex->captures(line);
    if (!caps) return std::nullopt;
    return HunkHeader{caps->text(), hunk_count(caps->name("ol")), hunk_count(caps->name("nl"))};
}

// Whether the text begins with a hunk header that gives both counts.
bool starts_with_counted_hunk_header(std::string_view text) {
    return text.starts_with(kHunkPrefix) && kGitDiffHunkRegex->is_match(text);
}

// The old and new lines that the body of the current hunk still holds. A context line takes
// one of each, a removed line an old one, an added line a new one; an empty line is a context
// line whose blank was stripped on the way; other lines ("\ No newline at end of file") take
// none. The hunk ends once both are used up: what follows is no hunk content.
class HunkLines {
public:
    void start(const HunkHeader& header) {
        old_left_ = header.old_lines;
        new_left_ = header.new_lines;
    }
    void take(std::string_view line) {
        const char first = line.empty() ? ' ' : line.front();
        if (first == ' ' || first == '-') take_one(old_left_);
        if (first == ' ' || first == '+') take_one(new_left_);
    }
    bool used_up() const { return old_left_ == 0 && new_left_ == 0; }

private:
    static void take_one(std::uint64_t& left) {
        if (left > 0) --left;
    }

    std::uint64_t old_left_ = 0;
    std::uint64_t new_left_ = 0;
};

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
    HunkLines left;
    bool in_hunk = false;

    for (const std::string_view line : lines(text)) {
        if (in_hunk) {
            if (line.starts_with("diff --git") || hunk_header(line)) {
                hunk.flush();
                in_hunk = false;
            } else {
                if (line.starts_with(' ')) {
                    hunk.context_line(line.substr(1));
                } else if (line.starts_with('+') || line.starts_with('-')) {
                    hunk.changed_line(line);
                } else {
                    hunk.other_line(line);
                }
                left.take(line);
                if (left.used_up()) {
                    hunk.flush();
                    in_hunk = false;
                }
                continue;
            }
        }
        // Outside a hunk every line is copied as it is (file headers, "index", "---" and "+++"
        // lines included), except hunk headers, which lose their trailing heading.
        if (const std::optional<HunkHeader> header = hunk_header(line)) {
            write_line(out, header->text);
            hunk.reset();
            left.start(*header);
            in_hunk = !left.used_up();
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
    if (starts_with_counted_hunk_header(text)) confidence += 0.5f;
    return {confidence > 0.4f, std::min(confidence, 1.0f)};
}

namespace {
constexpr std::string_view kClaimLiterals[] = {"diff --git", kHunkPrefix};
}  // namespace

ClaimLiterals GitDiffPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput GitDiffPlugin::compress(const Slice& slice, PluginCallContext& /*ctx*/) const {
    return compact_slice(slice.text.view(), context_lines);
}

PluginOutput GitDiffPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

}  // namespace brevora
