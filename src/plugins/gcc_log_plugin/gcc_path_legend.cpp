#include "plugins/gcc_log_plugin/gcc_path_legend.hpp"

#include <optional>

#include "core/dictionary_manager/path_preview.hpp"
#include "core/path_compressor/compact_paths.hpp"
#include "core/path_optimizer/path_optimizer.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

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

}  // namespace brevora
