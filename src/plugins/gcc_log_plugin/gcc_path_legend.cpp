#include "plugins/gcc_log_plugin/gcc_path_legend.hpp"

#include <optional>
#include <unordered_set>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/path_preview.hpp"
#include "core/path_compressor/compact_paths.hpp"
#include "core/path_optimizer/legend_line.hpp"
#include "core/path_optimizer/path_optimizer.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/record_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::gcc_log_plugin::methods";

// An option or a delimiter (pre), then an absolute, drive or dot path (path).
constinit const LazyRegex kIncludePath{
    R"((?P<pre>-[IL]|[ \t("'\(])(?P<path>(?:[a-zA-Z]:\\|[/.])[\w\.\-\+_~=@#]+(?:[/\\][\w\.\-\+_~=@#]+)*))"};

// The legend's grouping: groups of two or more lines, nested groups too, no extra alias cost.
constexpr PathOptimizerOptions kLegendOptions{2, 2, 0, 0, 1, 1, true, true};

// One match of the include-path pattern: its option or delimiter, its path and where it ends.
struct IncludePath {
    std::size_t start;
    std::string_view pre;
    std::string_view path;
    std::size_t end;
};

bool is_path_delimiter(char c) { return c == ' ' || c == '\t' || c == '(' || c == '"' || c == '\''; }

// The first match of the pattern at or after `from` in a text that path_pattern_reads_by_hand:
// at "-I", "-L" or a delimiter, a path that begins with "/" or "." and a path character.
std::optional<IncludePath> next_include_path(std::string_view text, std::size_t from) {
    for (std::size_t r = from; r < text.size(); ++r) {
        std::size_t path = 0;
        if (text[r] == '-' && r + 1 < text.size() && (text[r + 1] == 'I' || text[r + 1] == 'L')) {
            path = r + 2;
        } else if (is_path_delimiter(text[r])) {
            path = r + 1;
        } else {
            continue;
        }
        if (path >= text.size() || (text[path] != '/' && text[path] != '.')) continue;
        if (const std::size_t end = path_run_end(text, path + 1); end > path + 1) {
            return IncludePath{r, text.substr(r, path - r), text.substr(path, end - path), end};
        }
    }
    return std::nullopt;
}

// Calls visit(match) for every match of the pattern in the text, left to right.
template <class Visit>
void for_each_include_path(std::string_view text, Visit&& visit) {
    if (path_pattern_reads_by_hand(text)) {
        std::size_t from = 0;
        while (const std::optional<IncludePath> match = next_include_path(text, from)) {
            visit(*match);
            from = match->end;
        }
        return;
    }
    Captures caps;
    for (MatchCursor cursor; kIncludePath->next_match(text, cursor, caps);) {
        visit(IncludePath{caps.start(), *caps.name("pre"), *caps.name("path"), caps.end()});
    }
}

// The replacement of one path match, or nothing when the match stays as it is.
std::optional<std::string> interned_path(std::string_view text, const IncludePath& match, DictionaryManager* manager) {
    const std::string_view pre = match.pre;
    const std::string_view path = match.path;
    // The text after the match: a reference is never written where it would run on into it.
    const std::string_view following = text.substr(match.end);
    if (manager == nullptr || compact_path_keeps(path, following)) return std::nullopt;
    if (!has_path_separator(path) && pre != "-I" && pre != "-L") return std::nullopt;
    std::string replacement(pre);
    replacement += preview_path_reference(manager, compact_path_with_dictionary(*manager, path, following));
    return replacement;
}

// The "$P" reference that starts at `dollar` and ends where a token cannot go on; its length, or 0.
std::size_t path_token_length_at(std::string_view text, std::size_t dollar) {
    const std::size_t length = path_reference_length_at(text, dollar);
    if (length == 0 || (dollar + length < text.size() && is_token_byte(text[dollar + length]))) return 0;
    return length;
}

bool has_path_token(std::string_view text) {
    for (std::size_t at = text.find("$P"); at != std::string_view::npos; at = text.find("$P", at + 2)) {
        if (at + 2 < text.size() && is_ascii_digit(text[at + 2])) return true;
    }
    return false;
}

// The text with every "$P" reference the manager holds written back as its path.
std::string expand_gcc_path_tokens(std::string_view text, const DictionaryManager* manager) {
    const DiagSpan span{kTarget, "expand_gcc_path_tokens", DiagLevel::Trace};
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find("$P"); manager != nullptr && at != std::string_view::npos;
         at = text.find("$P", at + 2)) {
        const std::size_t length = path_token_length_at(text, at);
        if (length == 0) continue;
        // The registered path itself: the exported form may lean on "$D" entries of this moment.
        const std::optional<std::string> path = manager->path_entries().find(text.substr(at, length));
        if (!path) continue;
        out.append(text.substr(copied, at - copied)).append(*path);
        copied = at + length;
    }
    out.append(text.substr(copied));
    return out;
}

// The values of a dictionary's path entries with their references expanded, made on first use.
class ExpandedPathValues {
public:
    explicit ExpandedPathValues(const Dictionary& dictionary) : dictionary_(dictionary) {}

    bool contains(const std::string& text) {
        if (!made_) {
            for (const auto& [reference, value] : dictionary_.paths) values_.insert(expand_text(dictionary_, value));
            made_ = true;
        }
        return values_.contains(text);
    }

private:
    const Dictionary& dictionary_;
    std::unordered_set<std::string> values_;
    bool made_ = false;
};

// Whether a piece of a legend line is "alias=directory" of a path entry, as written or with its
// references already expanded (plugins that restore before this one expand the whole text, which
// makes it the directory twice): both sides expand to the directory of one of the dictionary's
// path entries.
bool is_path_legend_piece(std::string_view piece, const Dictionary& dictionary, ExpandedPathValues& paths) {
    const std::size_t half = piece.size() / 2;
    if (piece.size() % 2 == 1 && piece[half] == '=' && piece.substr(0, half) == piece.substr(half + 1)) {
        return half > 0 && paths.contains(expand_text(dictionary, piece.substr(0, half)));
    }
    const std::optional<LegendItem> item = read_legend_item(piece);
    if (!item || item->alias.empty() || item->directory.empty()) return false;
    const std::string directory = expand_text(dictionary, item->directory);
    return expand_text(dictionary, item->alias) == directory && paths.contains(directory);
}

// Whether a line is a legend of the dictionary's path aliases: "paths: " and its items joined by "; ".
bool is_path_legend_line(std::string_view line, const Dictionary& dictionary, ExpandedPathValues& paths) {
    if (!line.starts_with(kPathLegendStart) || line.size() == kPathLegendStart.size()) return false;
    return for_each_legend_piece(line.substr(kPathLegendStart.size()), [&](std::string_view piece) {
        return is_path_legend_piece(piece, dictionary, paths);
    });
}

}  // namespace

std::string_view intern_gcc_paths(std::string_view text, DictionaryManager* manager, Arena& arena) {
    if (!has_path_separator(text) && !contains(text, '-')) return text;
    std::string out;
    bool changed = false;
    std::size_t copied = 0;
    for_each_include_path(text, [&](const IncludePath& match) {
        const std::optional<std::string> replacement = interned_path(text, match, manager);
        if (!replacement) return;
        if (!changed) out.reserve(text.size());
        changed = true;
        out.append(text.substr(copied, match.start - copied)).append(*replacement);
        copied = match.end;
    });
    if (!changed) return text;
    out.append(text.substr(copied));
    return arena.copy(out);
}

std::string finalize_gcc_compaction(std::string_view input, std::string_view compacted, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "finalize_gcc_compaction", DiagLevel::Trace};
    std::string legend = legend_path_tokens(compacted, manager, kLegendOptions);
    // The grouping rejoins the lines without a final line feed; the compacted text keeps its own.
    if (compacted.ends_with('\n') && !legend.ends_with('\n')) legend += '\n';
    std::string guarded = guard_no_inflation(input, std::move(legend));
    if (guarded != input || !has_path_token(compacted)) return guarded;
    return guard_no_inflation(input, expand_gcc_path_tokens(compacted, manager));
}

bool may_hold_path_legend(std::string_view text, const Dictionary& dictionary) noexcept {
    return !dictionary.paths.empty() && holds_record_line(text, kPathLegendStart);
}

std::string remove_path_legend_lines(std::string_view text, const Dictionary& dictionary) {
    using record_lines_detail::line_content_end;
    using record_lines_detail::next_record_line;
    ExpandedPathValues paths(dictionary);
    std::string out;
    std::size_t copied = 0;  // text before this offset is in `out` or dropped
    for (std::size_t line = next_record_line(text, kPathLegendStart, 0, RecordTagAt::LineStart);
         line != std::string_view::npos;) {
        std::size_t next = 0;
        const std::size_t end = line_content_end(text, line, next);
        if (is_path_legend_line(text.substr(line, end - line), dictionary, paths)) {
            if (out.empty()) out.reserve(text.size());
            out.append(text.substr(copied, line - copied));
            copied = next;  // with its line end
        }
        line = next_record_line(text, kPathLegendStart, next, RecordTagAt::LineStart);
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

}  // namespace brevora
