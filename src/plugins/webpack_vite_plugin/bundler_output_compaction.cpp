#include "plugins/webpack_vite_plugin/bundler_output_compaction.hpp"

#include <cstddef>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/webpack_vite_plugin/webpack_stats.hpp"

namespace brevora::webpack_vite_plugin {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::webpack_vite_plugin::methods";

constinit const LazyRegex kAssetSize{R"((\d+\.?\d*)\s*(KiB|MiB|kB|MB))", "webpack_vite asset size pattern"};
constinit const LazyRegex kAssetHash{R"(\b[0-9a-f]{20,}\b)", "webpack_vite asset hash pattern"};
constinit const LazyRegex kDuration{R"(\d+ms|\d+\.\d+s)", "webpack_vite duration pattern"};

// The shortest content hash.
constexpr std::size_t kHashDigits = 20;

bool is_lower_hex_digit(char c) noexcept { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); }

bool is_hmr_line(std::string_view line) {
    return contains(line, "[vite] hmr update") || (contains(line, "hmr update") && contains(line, '/'));
}

bool is_transformed_line(std::string_view line) { return contains(line, "module") && contains(line, "transformed"); }

bool is_warning_run_line(std::string_view line) { return contains(line, kWarningSign) && contains(line, "warning:"); }

bool is_asset_table_start(std::string_view line) {
    return (contains(line, "dist/") || contains(line, "assets/") || contains(line, "Asset")) &&
           (contains(line, "kB") || contains(line, "MB") || contains(line, "Size"));
}

bool is_asset_line(std::string_view line) {
    return (contains(line, "dist/") || contains(line, "assets/") || contains(line, ".js") || contains(line, ".css")) &&
           (contains(line, "kB") || contains(line, "MB") || contains(line, "emitted"));
}

bool is_built_module_line(std::string_view line) { return trim_start(line).starts_with('[') && contains(line, "./"); }

std::size_t indentation(std::string_view line) noexcept { return line.size() - trim_start(line).size(); }

// Walks the lines and writes, for each, what the first rule that takes it makes of it.
class BundlerOutputWalk {
public:
    BundlerOutputWalk(std::string_view text, DictionaryManager* manager) : lines_(split_lines(text)), manager_(manager) {
        out_.reserve(text.size());
    }

    std::string run() {
        while (index_ < lines_.size()) step();
        if (const std::optional<std::string> summary = stats_.summary_line()) out_.append(*summary).append("\n");
        return std::move(out_);
    }

private:
    void step() {
        const std::string_view line = lines_[index_];
        if (is_noise_line(line)) {
            ++index_;
            return;
        }
        stats_.classify_error(line);
        stats_.classify_warning(line);
        base_ = index_;
        if (is_hmr_line(line) && fold_hmr_updates()) return;
        if (is_warning_run_line(line) && keep_warning_run()) return;
        if (trim(line).starts_with("modules by path") && fold_modules(module_group_run(line), "module groups", 2)) return;
        if (is_asset_table_start(line) && fold_asset_table()) return;
        if (is_transformed_line(line) && fold_modules(run_while(is_transformed_line), "modules transformed", 2)) return;
        if (is_built_module_line(line) && fold_modules(run_while(is_built_module_line), "modules built]", 4)) return;
        append_with_interned_hashes(line);
        out_ += '\n';
        index_ = base_ + 1;
    }

    // The length of a fold's run: the current line, then the lines after the base that `belongs`
    // takes, one after another.
    template <class Belongs>
    std::size_t run_while(Belongs belongs) const {
        std::size_t length = 1;
        while (base_ + length < lines_.size() && belongs(lines_[base_ + length])) ++length;
        return length;
    }

    // Writes '[MODULES] {length} {what}' for a run longer than `more_than` lines and moves past it.
    bool fold_modules(std::size_t length, std::string_view what, std::size_t more_than) {
        if (length <= more_than) return false;
        fmt::format_to(std::back_inserter(out_), "[MODULES] {} {}\n", length, what);
        index_ = base_ + length;
        return true;
    }

    // 'modules by path ./src/ 678 bytes' and the indented, non-blank lines under it.
    std::size_t module_group_run(std::string_view line) const {
        const std::size_t depth = indentation(line);
        return run_while([depth](std::string_view next) { return indentation(next) > depth && !is_blank(next); });
    }

    // Consecutive HMR updates, each maybe followed by its 'N modules transformed' line, become one
    // count of the update lines. A single update whose next line is such a line passes that line over.
    bool fold_hmr_updates() {
        if (index_ + 1 < lines_.size() && is_transformed_line(lines_[index_ + 1])) base_ = index_ + 1;
        std::size_t k = 1;
        std::size_t updates = 1;
        while (base_ + k < lines_.size() && is_hmr_line(lines_[base_ + k])) {
            ++k;
            ++updates;
            if (base_ + k < lines_.size() && is_transformed_line(lines_[base_ + k])) ++k;
        }
        if (k == 1) return false;
        fmt::format_to(std::back_inserter(out_), "[HMR] {} modules updated\n", updates);
        index_ = base_ + k;
        return true;
    }

    // More than two '⚠️ ... warning:' lines in a row are written as they stand, each counted.
    bool keep_warning_run() {
        const std::size_t length = run_while(is_warning_run_line);
        if (length <= 2) return false;
        out_.append(lines_[index_]).append("\n");
        for (std::size_t j = 1; j < length; ++j) {
            stats_.classify_warning(lines_[base_ + j]);
            out_.append(lines_[base_ + j]).append("\n");
        }
        index_ = base_ + length;
        return true;
    }

    // A table header (or first asset line) and the asset lines after it: their count and the sum
    // of their sizes, the first line's own size left out.
    bool fold_asset_table() {
        const std::size_t length = run_while(is_asset_line);
        if (length <= 2) return false;
        double total = 0.0;
        for (std::size_t j = 1; j < length; ++j) total += extract_size_kb(lines_[base_ + j]).value_or(0.0);
        fmt::format_to(std::back_inserter(out_), "[FRONTEND_ASSETS: {} items, {} KiB total]\n", length,
                       format_fixed(total, 1));
        index_ = base_ + length;
        return true;
    }

    // The line with every content hash replaced by its "$M" reference (left as it is without a
    // manager, or where the character after it would continue the reference).
    void append_with_interned_hashes(std::string_view line) {
        if (manager_ == nullptr || !has_asset_hash(line)) {
            out_ += line;
            return;
        }
        const DiagSpan span{kTarget, "intern_asset_hash", DiagLevel::Trace};
        std::size_t copied = 0;
        for (const RegexMatch& hash : kAssetHash->find_iter(line)) {
            out_.append(line.substr(copied, hash.start - copied));
            out_ += may_write_reference_before(line, hash.end) ? manager_->register_macro(hash.text) : std::string(hash.text);
            copied = hash.end;
        }
        out_.append(line.substr(copied));
    }

    std::vector<std::string_view> lines_;
    DictionaryManager* manager_;
    WebpackStats stats_;
    std::size_t index_ = 0;
    std::size_t base_ = 0;
    std::string out_;
};

}  // namespace

bool is_noise_line(std::string_view line) {
    const DiagSpan span{kTarget, "is_noise_line", DiagLevel::Trace};
    const std::string_view t = trim(line);
    if (t.size() >= 16 && t.starts_with("Version: webpack")) return true;
    if (t.size() < 5) return false;
    return (t.starts_with("Time:") && !contains(t, "compiled")) || t.starts_with("Built at:") ||
           (t.size() <= 49 && t.starts_with("Hash:"));
}

std::optional<double> extract_size_kb(std::string_view line) {
    const DiagSpan span{kTarget, "extract_size_kb", DiagLevel::Trace};
    const std::optional<Captures> caps = kAssetSize->captures(line);
    if (!caps) return std::nullopt;
    const std::optional<double> number = parse_f64(*caps->get(1));
    if (!number) return std::nullopt;
    const std::string_view unit = *caps->get(2);
    return unit == "MB" || unit == "MiB" ? *number * 1024.0 : *number;
}

bool has_asset_hash(std::string_view line) {
    std::size_t run = 0;
    for (const char c : line) {
        run = is_lower_hex_digit(c) ? run + 1 : 0;
        if (run == kHashDigits) return kAssetHash->is_match(line);
    }
    return false;
}

std::string compact_bundler_output(std::string_view text, DictionaryManager* manager) {
    return BundlerOutputWalk(text, manager).run();
}

std::string normalize_bundler_output(std::string_view text) {
    const CowText hashes = kAssetHash->replace_all_literal(text, "[HASH]");
    return kDuration->replace_all_literal(hashes.view(), "[TIME]").into_string();
}

}  // namespace brevora::webpack_vite_plugin
