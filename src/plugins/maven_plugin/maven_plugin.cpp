/*
 * Compacts a Maven log in three stages. A line driver walks the split lines and offers each to an
 * ordered list of rules, which fold a block, rewrite the line, drop it or copy it. A summary read
 * from the original text is then appended, and compress passes the result through the size guard
 * and the error-signal check. The driver's state lives for one log only, while the plugin object
 * holds nothing but its options. can_handle scores a slice by a few literals and patterns, and
 * claim_literals has to stay in step with it.
 */
#include "plugins/maven_plugin/maven_plugin.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/maven_plugin/maven_block_rules.hpp"
#include "plugins/maven_plugin/maven_build_summary.hpp"
#include "plugins/maven_plugin/maven_patterns.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::maven_plugin::methods";

// The packaging types a dependency-tree line names between its artifact and its version.
constinit const Lazy<KeywordTable> g_packaging{
    [] { return KeywordTable({{":jar:", ":war:", ":pom:", ":zip:", ":test-jar:"}}); }};

bool is_download_line(std::string_view line) noexcept {
    return contains(line, "Downloading from") || contains(line, "Downloaded from");
}

// The literal check comes first so that the regex runs only on lines that can match it.
bool is_javadoc_line(std::string_view line) {
    return contains(line, "Generating") && javadoc_generating_regex().is_match(line);
}

// downloads counts download lines alone, while taken also covers the lines folded in with them:
// three downloads with one blank line between them give 3 and 4.
struct DownloadFold {
    std::size_t downloads = 0;
    std::size_t taken = 0;
};

// The run of downloads from `start`: download lines counted, "[INFO]" and blank lines between and
// after them taken along; a build step, a warning, an error or any other line ends it.
DownloadFold fold_dependency_downloads(const std::vector<std::string_view>& lines, std::size_t start) {
    const DiagSpan span{kTarget, "fold_dependency_downloads", DiagLevel::Trace};
    DownloadFold fold;
    std::size_t j = start;
    for (; j < lines.size(); ++j) {
        const std::string_view line = lines[j];
        if (is_download_line(line)) {
            ++fold.downloads;
            continue;
        }
        // Has to come before the general "[INFO]" acceptance below, or the header of the next
        // build step would vanish into the fold.
        if (line.starts_with("[INFO]") && (contains(line, "Building") || contains(line, "Compiling"))) break;
        if (line.starts_with("[WARNING]") || line.starts_with("[ERROR]")) break;
        if (!is_blank(line) && !line.starts_with("[INFO]")) break;
    }
    // j is the line that ended the run, or the line count at the end of the log, and is itself not
    // taken.
    fold.taken = j - start;
    return fold;
}

// The number of lines from `start` on that are Javadoc generation lines.
std::size_t javadoc_run(const std::vector<std::string_view>& lines, std::size_t start) {
    std::size_t j = start;
    while (j < lines.size() && is_javadoc_line(lines[j])) ++j;
    return j - start;
}

// 'Downloading <url>' for a download line, the address in reference form with a manager.
bool append_download_url(std::string_view line, DictionaryManager* manager, std::string& out) {
    Captures caps;
    // A match always sets the url group, so it can be dereferenced below. On a mismatch nothing
    // has been written to out, and the driver can go on to its next rule.
    if (!line.starts_with("Download") || !download_url_regex().captures_at(line, 0, caps)) return false;
    out += "Downloading ";
    out += compact_path_if_managed(manager, *caps.name("url"), "\n");
    out += '\n';
    return true;
}

// A dependency-tree line without its packaging type.
bool append_dependency(std::string_view line, std::string& out) {
    Captures caps;
    // The keyword table holds the same packaging types as the alternation in the dependency-tree
    // pattern. A type added to only one of them would still not be rewritten.
    if (!line.starts_with("[INFO]") || !g_packaging->contains_any(line) ||
        !dependency_tree_regex().captures_at(line, 0, caps)) {
        return false;
    }
    // Rebuilt from the groups, so "[INFO] |  +- a.b:c:jar:1.0:test" becomes "[INFO] |  +-
    // a.b:c:1.0:test".
    out += "[INFO] ";
    out += *caps.name("tree");
    out += *caps.name("ga");
    out += ':';
    out += *caps.name("ver");
    // The scope is optional in the pattern; without one the line ends after the version, with no
    // trailing colon.
    if (const std::optional<std::string_view> scope = caps.name("scope"); scope && !scope->empty()) {
        out += ':';
        out += *scope;
    }
    out += '\n';
    return true;
}

bool is_separator_line(std::string_view line) {
    return line.starts_with("[INFO]") && contains(line, "-----") && maven_separator_regex().is_match(line);
}

// Walks the lines and applies, at each, the first rule that takes it.
class MavenLineDriver {
public:
    MavenLineDriver(std::string_view text, std::span<const std::uint32_t> feeds, MavenOptions options,
                    DictionaryManager* manager)
        : lines_(split_lines(text, feeds)), options_(options), manager_(manager), tests_(lines_) {
        out_.reserve(text.size() / 2 + 64);
    }

    // Each path through apply_first_rule answers at least 1, which is what makes this loop end.
    // The output is moved out, so a driver serves for one run.
    std::string run() {
        std::size_t i = 0;
        while (i < lines_.size()) i += apply_first_rule(i);
        return std::move(out_);
    }

private:
    // Writes what the first rule that takes line i makes of it; answers the lines taken.
    std::size_t apply_first_rule(std::size_t i) {
        const std::string_view line = lines_[i];
        // The order of the rules matters: the folds and block rules must see a line before the
        // single-line rules below, which would take it alone and break up its block.
        if (options_.fold_downloads && is_download_line(line)) {
            const DownloadFold fold = fold_dependency_downloads(lines_, i);
            // Shorter runs fall through, and each of their lines is then handled by itself, so the
            // "[INFO]" lines between two downloads are kept.
            if (fold.downloads >= 3) {
                fmt::format_to(std::back_inserter(out_), "[MAVEN] Resolving {} dependencies (details suppressed)\n",
                               fold.downloads);
                return fold.taken;
            }
        }
        if (line.starts_with("[WARNING]") && contains(line, ".java:[") && i >= warnings_walked_to_) {
            // A walk that found no located warning finds none from any line it passed either.
            const BlockRuleResult block = compress_javac_warnings(lines_, i);
            if (block.taken > 0) return write(block);
            warnings_walked_to_ = block.walk_end;
        }
        if (line.starts_with("[ERROR]") && contains(line, ".java") && contains(line, ":[")) {
            if (const BlockRuleResult block = compress_javac_errors(lines_, i); block.taken > 0) return write(block);
        }
        // When the section is refused, the header goes on to the rules below and is copied like an
        // ordinary line. The marks of the refused walk stay in tests_ for later headers.
        if (contains(line, "T E S T S")) {
            if (const BlockRuleResult block = tests_.compress(i); block.taken > 0) return write(block);
        }
        if (options_.fold_javadoc && is_javadoc_line(line)) {
            // Three lines in a row are still copied one by one; the fourth makes the run fold into
            // one counted line.
            if (const std::size_t run = javadoc_run(lines_, i); run > 3) {
                fmt::format_to(std::back_inserter(out_), "[JAVADOC] Generating HTML documentation ({} lines suppressed)\n",
                               run);
                return run;
            }
        }
        // Reached by download lines too few to fold. With fold_downloads off they are copied
        // unchanged.
        if (options_.fold_downloads && append_download_url(line, manager_, out_)) return 1;
        if (append_dependency(line, out_)) return 1;
        // Counts the line as taken but writes nothing, which removes it.
        if (is_separator_line(line)) return 1;
        // Each copied line gets a line feed, also a last line that had none in the input.
        out_ += line;
        out_ += '\n';
        return 1;
    }

    std::size_t write(const BlockRuleResult& block) {
        out_ += block.text;
        return block.taken;
    }

    // Views into the caller's text, which must outlive the driver. tests_ holds a reference to
    // this vector, so it must not be replaced, and the driver must not be copied or moved, while
    // rules run.
    std::vector<std::string_view> lines_;
    MavenOptions options_;
    DictionaryManager* manager_;
    SurefireSections tests_;
    std::size_t warnings_walked_to_ = 0;
    std::string out_;
};

}  // namespace

std::type_index MavenPlugin::type_id() const { return typeid(MavenPlugin); }

std::pair<bool, float> MavenPlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    float score = contains(text, "[INFO] Building") || contains(text, "from pom.xml") ? 0.5f : 0.0f;
    if (contains(text, "Generating") && javadoc_generating_regex().is_match(text)) score += 0.6f;
    if (text.starts_with("Download") && download_url_regex().is_match(text)) score += 0.6f;
    // Either 0.5 or 0.6 alone passes the threshold, so only a text with none of the signs is
    // refused. A build header together with a Javadoc line adds up to 1.1 and is capped at 1.0.
    return {score > 0.3f, std::min(score, 1.0f)};
}

namespace {
// Each branch that adds to the score in can_handle needs one of these literals in the text. A new
// sign there needs its literal here too, or slices that carry only that sign may not be offered to
// the plugin.
constexpr std::string_view kClaimLiterals[] = {"[INFO] Building", "from pom.xml", "Generating", "Download"};
}  // namespace

ClaimLiterals MavenPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput MavenPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    // Returns before any rule, so a short log gets no summary line either.
    if (text.size() < kMavenMinimumInput) return single_text_output(std::string(text), kMavenPluginName);
    std::string compacted = compact_maven_log(text, options_, ctx.dict_manager, line_feeds(slice));
    // When the compaction dropped every error word of the log, an error line of it is appended,
    // so that a failed build never reads as a clean one.
    return single_text_output(keep_error_signal(text, guard_no_inflation(text, std::move(compacted))), kMavenPluginName);
}

PluginOutput MavenPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string compact_maven_log(std::string_view text, MavenOptions options, DictionaryManager* manager,
                              std::span<const std::uint32_t> feeds) {
    std::string out = MavenLineDriver(text, feeds, options, manager).run();
    // Read from the input and not from out, because the driver has by then folded or dropped lines
    // that carry the counts. The same line-feed table serves both passes.
    if (std::optional<std::string> summary = extract_build_summary(LineRange(text, LineModel::Lines, feeds))) {
        out += *summary;
    }
    return out;
}

}  // namespace brevora
