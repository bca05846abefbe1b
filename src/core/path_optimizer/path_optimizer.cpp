#include "core/path_optimizer/path_optimizer.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/path_optimizer/status_path_line.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/path_piece_tree.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::path_optimizer::methods";
constexpr std::string_view kLegendStart = "paths: ";
constexpr std::string_view kAliasStart = "$P";

// An alias with its directory, as a legend writes them.
struct LegendItem {
    std::string alias;
    std::string directory;
};

// A line that names one file, by its index among the lines of the body.
struct PathEntry {
    StatusPathLine line;
    std::size_t index;
};

// A directory and the path entries (indices into the entry list) that lie under it. The
// directory borrows the path of its first member; `chars` is its length in characters.
struct DirectoryGroup {
    std::string_view directory;
    std::size_t chars = 0;
    std::vector<std::size_t> members;
};

// The settings of one grouping round: first level or nested.
struct GroupingRound {
    std::int64_t min_group_size;
    std::int64_t alias_cost;  // tokens an alias costs where it replaces the directory
    std::int64_t extra_cost;  // subtracted from every saving
};

// The number after "$P"; texts without one sort after all others.
std::uint64_t alias_number(std::string_view alias) {
    const std::string_view digits = alias.starts_with(kAliasStart) ? alias.substr(2) : alias;
    return parse_u64(digits).value_or(std::numeric_limits<std::uint64_t>::max());
}

void sort_by_alias_number(std::vector<LegendItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const LegendItem& a, const LegendItem& b) {
        return alias_number(a.alias) < alias_number(b.alias);
    });
}

std::string join_lines(const std::vector<std::string>& lines) {
    return fmt::format("{}", fmt::join(lines, "\n"));
}

// Adds the valid "alias=directory" pieces of a legend line (after "paths: ") to `items`.
void read_legend_line(std::string_view rest, std::vector<LegendItem>& items) {
    std::size_t begin = 0;
    while (begin <= rest.size()) {
        std::size_t end = rest.find(';', begin);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view piece = trim(rest.substr(begin, end - begin));
        begin = end + 1;
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view alias = trim(piece.substr(0, eq));
        const std::string_view directory = trim(piece.substr(eq + 1));
        if (alias.starts_with(kAliasStart) && !directory.empty()) {
            items.push_back({std::string(alias), std::string(directory)});
        }
    }
}

// Replaces the legend's aliases in `body` by their directories, longest alias first and,
// among equally long ones, the highest number first. Throws ExpansionLimitExceeded before a
// replacement could make the body longer than `limit` (every occurrence of the alias is
// counted, also one that the token boundary rules out).
std::string expand_legend_aliases(std::string body, std::vector<LegendItem> legend, std::size_t limit) {
    std::stable_sort(legend.begin(), legend.end(), [](const LegendItem& a, const LegendItem& b) {
        if (a.alias.size() != b.alias.size()) return a.alias.size() > b.alias.size();
        return alias_number(a.alias) > alias_number(b.alias);
    });
    for (const LegendItem& item : legend) {
        if (item.directory.size() > item.alias.size()) {
            std::size_t uses = 0;
            for (std::size_t at = body.find(item.alias); at != std::string::npos;
                 at = body.find(item.alias, at + item.alias.size())) {
                ++uses;
            }
            check_expansion_size(body.size() + uses * (item.directory.size() - item.alias.size()), limit);
        }
        body = replace_at_token_boundary(body, item.alias, item.directory);
    }
    return body;
}

// The file lines among `lines` that `accept` takes.
template <typename Accept>
std::vector<PathEntry> collect_path_entries(const std::vector<std::string>& lines, Accept accept) {
    std::vector<PathEntry> entries;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<StatusPathLine> parsed = parse_status_path_line(lines[i]);
        if (parsed && accept(parsed->path)) entries.push_back({*parsed, i});
    }
    return entries;
}

// The lengths of the directories that split_rename_path gives for `path` and that `path`
// lies under, in the same order (a repeated directory repeats), without building them: a
// running prefix only grows, so once it is no prefix of the path none after it is.
std::vector<std::size_t> directory_lengths(std::string_view path) {
    std::vector<std::size_t> lengths;
    if (path.find(" -> ") != std::string_view::npos) return lengths;
    const std::string_view rest = trim_start_any(trim_end_any(path, "/"), "/");
    std::size_t running = 0;  // the running prefix is path.substr(0, running)
    std::size_t begin = 0;
    for (std::size_t cut = rest.find('/'); cut != std::string_view::npos;
         begin = cut + 1, cut = rest.find('/', begin)) {
        if (running > 0 && path[running - 1] != '/') {
            if (running >= path.size() || path[running] != '/') return lengths;
            ++running;
        }
        const std::string_view piece = rest.substr(begin, cut - begin);
        if (path.substr(running, piece.size()) != piece) return lengths;
        running += piece.size();
        if (running < path.size() && path[running] == '/') lengths.push_back(running);  // lies under it
    }
    return lengths;
}

// Every directory under which some entry lies, in order of first appearance. Directories are
// found as nodes of a piece tree, so a deep path costs no copy or hash per directory.
std::vector<DirectoryGroup> build_group_table(const std::vector<PathEntry>& entries) {
    std::vector<DirectoryGroup> table;
    PathPieceTree tree;
    std::vector<std::optional<std::size_t>> group_of_node(1);  // the root's slot
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const std::string_view path = entries[e].line.path;
        const std::vector<std::size_t> lengths = directory_lengths(path);
        std::size_t node = PathPieceTree::kRoot;
        std::size_t chars = 0;
        std::size_t piece_begin = 0;
        std::size_t next = 0;  // index into lengths
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos && next < lengths.size();
             slash = path.find('/', slash + 1)) {
            const std::string_view piece = path.substr(piece_begin, slash - piece_begin);
            chars += (piece_begin > 0 ? 1 : 0) + char_count(piece);
            piece_begin = slash + 1;
            node = tree.child(node, piece);
            if (node == group_of_node.size()) group_of_node.emplace_back();
            for (; next < lengths.size() && lengths[next] == slash; ++next) {
                if (!group_of_node[node]) {
                    group_of_node[node] = table.size();
                    table.push_back({path.substr(0, slash), chars, {}});
                }
                table[*group_of_node[node]].members.push_back(e);
            }
        }
    }
    return table;
}

// Greedy choice of groups by saving; fills `assigned` (group index per entry) and returns
// the chosen groups with their savings, in the order chosen. On equal savings the group
// that appeared first wins. A group without unassigned entries is never chosen again.
std::vector<std::pair<std::size_t, std::int64_t>> choose_groups(
    const std::vector<DirectoryGroup>& table, const GroupingRound& round,
    std::vector<std::optional<std::size_t>>& assigned) {
    // Unassigned members per group, kept up to date as entries are assigned, so that a scan
    // costs one step per group rather than one per member.
    std::vector<std::int64_t> unassigned(table.size());
    std::vector<std::int64_t> estimates(table.size());
    std::vector<std::vector<std::size_t>> groups_of_entry(assigned.size());
    for (std::size_t g = 0; g < table.size(); ++g) {
        estimates[g] = static_cast<std::int64_t>((table[g].chars + 3) / 4);  // tokens, four characters each
        for (std::size_t e : table[g].members) {
            if (assigned[e]) continue;
            ++unassigned[g];
            groups_of_entry[e].push_back(g);
        }
    }
    std::vector<std::pair<std::size_t, std::int64_t>> chosen;
    for (;;) {
        std::optional<std::size_t> best;
        std::int64_t best_saving = 0;
        for (std::size_t g = 0; g < table.size(); ++g) {
            const std::int64_t n = unassigned[g];
            if (n == 0 || n < round.min_group_size) continue;
            const std::int64_t d = estimates[g];
            const std::int64_t saving = n * (d - round.alias_cost) - d - 1 - round.extra_cost;
            if (saving < 0 || (best && saving <= best_saving)) continue;
            best = g;
            best_saving = saving;
        }
        if (!best) return chosen;
        for (std::size_t e : table[*best].members) {
            if (assigned[e]) continue;
            assigned[e] = *best;
            for (std::size_t g : groups_of_entry[e]) --unassigned[g];
        }
        chosen.emplace_back(*best, best_saving);
    }
}

// The chosen directories by their first line, then parents before children, then bytes;
// repeats dropped.
std::vector<std::string> order_directories(
    const std::vector<DirectoryGroup>& table,
    const std::vector<std::pair<std::size_t, std::int64_t>>& chosen,
    const std::vector<PathEntry>& entries) {
    struct Keyed {
        std::size_t first_line;
        std::string_view directory;
    };
    // The smallest line index under each chosen directory: a path lies under a directory
    // exactly when the text before one of its "/" is that directory. Only texts as long as a
    // chosen directory are looked up, so a deep path costs no lookup per "/".
    std::unordered_map<std::string_view, std::size_t> first_lines;
    std::unordered_set<std::size_t> lengths;
    for (const auto& [g, saving] : chosen) {
        first_lines.try_emplace(table[g].directory, std::numeric_limits<std::size_t>::max());
        lengths.insert(table[g].directory.size());
    }
    for (const PathEntry& entry : entries) {
        const std::string_view path = entry.line.path;
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            if (!lengths.contains(slash)) continue;
            const auto found = first_lines.find(path.substr(0, slash));
            if (found != first_lines.end()) found->second = std::min(found->second, entry.index);
        }
    }
    std::vector<Keyed> keyed;
    for (const auto& [g, saving] : chosen) {
        const std::string_view directory = table[g].directory;
        keyed.push_back({first_lines.at(directory), directory});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.first_line != b.first_line) return a.first_line < b.first_line;
        if (a.directory.size() != b.directory.size()) return a.directory.size() < b.directory.size();
        return a.directory < b.directory;
    });
    std::vector<std::string> ordered;
    for (const Keyed& k : keyed) {
        if (ordered.empty() || ordered.back() != k.directory) ordered.emplace_back(k.directory);
    }
    return ordered;
}

// The directory with a leading alias of `items` replaced by that alias's directory.
std::optional<std::string> resolve_directory(std::string_view directory,
                                             const std::vector<LegendItem>& items) {
    if (!directory.starts_with(kAliasStart)) return std::string(directory);
    const std::size_t slash = directory.find('/');
    const std::string_view head = directory.substr(0, slash);
    for (const LegendItem& item : items) {
        if (item.alias == head) {
            return slash == std::string_view::npos
                       ? item.directory
                       : item.directory + std::string(directory.substr(slash));
        }
    }
    return std::nullopt;
}

// The alias of a chosen directory. Without a manager it is "$P" and `number`; with one it
// is the manager's path reference of the directory (written out in full through `known`),
// or nothing when the directory begins with a reference the legend does not define.
std::optional<std::string> allocate_alias(DictionaryManager* manager, std::uint64_t number,
                                          std::string_view directory,
                                          const std::vector<LegendItem>& known) {
    if (manager == nullptr) return fmt::format("$P{}", number);
    std::optional<std::string> full = resolve_directory(directory, known);
    if (!full) return std::nullopt;
    std::string reference = manager->register_path_alias(*full);
    if (reference == *full || !reference.starts_with(kAliasStart)) return std::nullopt;
    return reference;
}

// One grouping round over the entries that `accept` takes: chooses, names and rewrites the
// groups and appends their legend items. Returns false when no group was chosen or their
// savings stay below `min_total_saving`.
template <typename Accept>
bool group_round(std::vector<std::string>& lines, const GroupingRound& round,
                 std::int64_t min_total_saving, DictionaryManager* manager,
                 std::vector<LegendItem>& items, Accept accept) {
    const std::vector<PathEntry> entries = collect_path_entries(lines, accept);
    if (entries.empty()) return false;
    const std::vector<DirectoryGroup> table = build_group_table(entries);
    std::vector<std::optional<std::size_t>> assigned(entries.size());
    const auto chosen = choose_groups(table, round, assigned);
    std::int64_t total = 0;
    for (const auto& [g, saving] : chosen) total += saving;
    if (chosen.empty() || total < min_total_saving) return false;

    const std::vector<LegendItem> known = items;
    std::unordered_map<std::string_view, std::string> aliases;  // directory to alias
    const std::vector<std::string> ordered = order_directories(table, chosen, entries);
    for (const std::string& directory : ordered) {
        const std::uint64_t number = items.size() + 1;
        if (std::optional<std::string> alias = allocate_alias(manager, number, directory, known)) {
            aliases.try_emplace(directory, *alias);
            items.push_back({std::move(*alias), directory});
        }
    }
    // The table and the entries borrow the lines: every new line is made before any is replaced.
    std::vector<std::pair<std::size_t, std::string>> rewritten;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!assigned[e]) continue;
        const std::string_view directory = table[*assigned[e]].directory;
        const auto named = aliases.find(directory);
        if (named == aliases.end()) continue;
        const StatusPathLine& line = entries[e].line;
        rewritten.emplace_back(entries[e].index,
                               fmt::format("{}{}/{}{}", line.status, named->second,
                                           line.path.substr(directory.size() + 1), line.annotation));
    }
    for (auto& [index, line] : rewritten) lines[index] = std::move(line);
    return true;
}

// Folds aliases the body never uses into the one legend item that uses them, until none
// is left to fold.
void fold_single_use_aliases(std::string_view body, std::vector<LegendItem>& items) {
    for (bool folded = true; folded;) {
        folded = false;
        for (std::size_t a = 0; a < items.size() && !folded; ++a) {
            if (occurs_at_token_boundary(body, items[a].alias)) continue;
            std::optional<std::size_t> user;
            std::size_t users = 0;
            for (std::size_t b = 0; b < items.size(); ++b) {
                if (b != a && occurs_at_token_boundary(items[b].directory, items[a].alias)) {
                    user = b;
                    ++users;
                }
            }
            if (users != 1) continue;
            items[*user].directory =
                replace_at_token_boundary(items[*user].directory, items[a].alias, items[a].directory);
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(a));
            folded = true;
        }
    }
}

// Distinct "$P<digits>" tokens of the text that no letter, "-" or "_" continues, by number.
std::vector<std::string_view> collect_path_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    for (std::size_t hit = text.find(kAliasStart); hit != std::string_view::npos;
         hit = text.find(kAliasStart, pos)) {
        std::size_t end = hit + kAliasStart.size();
        while (end < text.size() && is_ascii_digit(text[end])) ++end;
        pos = end;
        if (end == hit + kAliasStart.size()) continue;
        if (end < text.size() && (is_ascii_alpha(text[end]) || text[end] == '-' || text[end] == '_')) {
            continue;
        }
        const std::string_view token = text.substr(hit, end - hit);
        if (std::find(tokens.begin(), tokens.end(), token) == tokens.end()) tokens.push_back(token);
    }
    std::stable_sort(tokens.begin(), tokens.end(), [](std::string_view a, std::string_view b) {
        return alias_number(a) < alias_number(b);
    });
    return tokens;
}

std::string legend_line(std::vector<LegendItem> items) {
    sort_by_alias_number(items);
    std::string line(kLegendStart);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) line += "; ";
        line += items[i].alias;
        line += '=';
        line += items[i].directory;
    }
    line += '\n';
    return line;
}

}  // namespace

std::string legend_path_tokens(std::string_view text, DictionaryManager* manager,
                               const PathOptimizerOptions& options) {
    const DiagSpan span{kTarget, "legend_path_tokens"};
    if (!options.enabled) return std::string(text);
    const std::vector<std::string_view> tokens = collect_path_tokens(text);
    if (tokens.empty() || manager == nullptr) return std::string(text);
    // The registered paths themselves, which the exported entries spell out again once their
    // "$D" parts are expanded; looking up only the text's own tokens keeps a call from costing
    // as much as the whole dictionary, which grows with every slice of a run.
    std::vector<LegendItem> items;
    for (std::string_view token : tokens) {
        if (std::optional<std::string> path = manager->path_entries().find(token)) {
            items.push_back({std::string(token), std::move(*path)});
        }
    }
    if (items.empty()) return std::string(text);
    std::string with_legend(text);
    if (!with_legend.ends_with('\n')) with_legend += '\n';
    with_legend += legend_line(std::move(items));
    return render_path_groups(with_legend, options, manager);
}

std::string render_path_groups(std::string_view text, const PathOptimizerOptions& options,
                               DictionaryManager* manager) {
    const DiagSpan span{kTarget, "render_path_groups"};
    if (!options.enabled) return std::string(text);
    std::vector<LegendItem> legend;
    std::vector<std::string> kept;
    for (std::string_view line : lines(text)) {
        if (line.starts_with(kLegendStart)) {
            read_legend_line(line.substr(kLegendStart.size()), legend);
        } else {
            kept.emplace_back(line);
        }
    }
    if (legend.empty()) return std::string(text);
    sort_by_alias_number(legend);
    legend.erase(std::unique(legend.begin(), legend.end(),
                             [](const LegendItem& a, const LegendItem& b) { return a.alias == b.alias; }),
                 legend.end());
    // A text may use a long alias many times over: expanded, it is held to the restoring
    // limit of its length, past which it stays as written.
    std::string body;
    try {
        body = expand_legend_aliases(join_lines(kept), std::move(legend),
                                     std::min(active_expansion_limit(), rehydration_expansion_limit(text.size())));
    } catch (const ExpansionLimitExceeded&) {
        return std::string(text);
    }

    std::vector<std::string> body_lines;
    for (std::string_view line : lines(body)) body_lines.emplace_back(line);

    std::vector<LegendItem> items;
    const GroupingRound first{options.min_group_size, 1, options.alias_entry_cost};
    const auto any_directory_path = [](std::string_view path) {
        return path.find('/') != std::string_view::npos;
    };
    // With a manager a directory under a reference the legend does not define gets no alias;
    // then nothing may have been rewritten.
    if (!group_round(body_lines, first, options.min_total_saving, manager, items, any_directory_path) ||
        items.empty()) {
        return join_lines(body_lines);
    }
    if (options.nested_groups) {
        const GroupingRound nested{options.min_nested_group_size, 1 + options.nested_alias_cost, 0};
        const auto aliased_path = [](std::string_view path) {
            return path.size() > 1 && path.starts_with(kAliasStart) &&
                   path.find('/') != std::string_view::npos;
        };
        group_round(body_lines, nested, std::numeric_limits<std::int64_t>::min(), manager, items,
                    aliased_path);
    }

    std::string out = join_lines(body_lines);
    if (!out.ends_with('\n')) out += '\n';
    fold_single_use_aliases(out, items);
    out += legend_line(std::move(items));
    return out;
}

}  // namespace brevora
