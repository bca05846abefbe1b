#include "core/path_optimizer/path_optimizer.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <queue>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/path_optimizer/legend_line.hpp"
#include "core/path_optimizer/status_path_line.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/utils/arena.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/path_piece_tree.hpp"
#include "core/utils/text_index.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::path_optimizer::methods";
constexpr std::string_view kAliasStart = "$P";

// A line that names one file, by its index among the lines of the body.
struct PathEntry {
    StatusPathLine line;
    std::size_t index;
};

// A directory under which path entries lie. The directory borrows the path of its first
// entry; `chars` is its length in characters.
struct DirectoryGroup {
    std::string_view directory;
    std::size_t chars = 0;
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

// `items` sorted by a key that `key_of` reads once from each; equal keys keep their order.
template <typename Item, typename KeyOf>
void sort_by_key(std::vector<Item>& items, KeyOf key_of) {
    std::vector<std::pair<decltype(key_of(items.front())), std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(key_of(items[i]), i);
    std::sort(keyed.begin(), keyed.end());  // the index settles equal keys
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : keyed) sorted.push_back(std::move(items[entry.second]));
    items = std::move(sorted);
}

void sort_by_alias_number(std::vector<LegendItem>& items) {
    sort_by_key(items, [](const LegendItem& item) { return alias_number(item.alias); });
}

std::string join_lines(const std::vector<std::string_view>& lines) {
    std::size_t size = lines.empty() ? 0 : lines.size() - 1;
    for (const std::string_view line : lines) size += line.size();
    std::string joined;
    joined.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

// Whether the alias is a path reference: "$P" and decimal digits, the form every legend writes.
bool is_reference_alias(std::string_view alias) {
    return alias.size() > 2 && path_reference_length_at(alias, 0) == alias.size();
}

// Adds the valid "alias=directory" pieces of a legend line (after "paths: ") to `items`: an
// alias that is a path reference and a directory that is not empty.
void read_legend_line(std::string_view rest, std::vector<LegendItem>& items) {
    for_each_legend_piece(rest, [&items](std::string_view piece) {
        const std::optional<LegendItem> item = read_legend_item(piece);
        if (item && is_reference_alias(item->alias) && !item->directory.empty()) items.push_back(*item);
        return true;
    });
}

// The legend's aliases in `body` replaced by their directories, in one pass. The ranks are the
// order of a replacement alias by alias (longest alias first, among equally long ones the
// highest number first): an alias inside a directory is expanded there when it ranks after the
// alias of that directory and stays as written otherwise, so that a nested item such as
// "$P2=$P1/src" comes out whole. An alias is replaced where no token byte follows it in the text
// as written (at the end of a directory: in the text around it). Throws ExpansionLimitExceeded
// when the result, or the result with the references followed through nested directories,
// would pass `limit` bytes.
std::string expand_legend_aliases(std::string_view body, std::vector<LegendItem> legend, std::size_t limit) {
    // Longest first, then highest number first: both keys ascend when negated.
    sort_by_key(legend, [](const LegendItem& item) {
        return std::pair{~item.alias.size(), ~alias_number(item.alias)};
    });
    // The ranks by alias: each alias is numbered with its place in the ranked legend.
    TextIndex ranks;
    const auto alias_of = [&legend](std::size_t rank) -> std::string_view { return legend[rank].alias; };
    for (const LegendItem& item : legend) ranks.insert(item.alias, alias_of);
    // A text being copied: the body, or a directory whose aliases from `first_rank` on expand.
    struct Frame {
        std::string_view text;
        std::size_t pos;
        std::size_t first_rank;
    };
    std::vector<Frame> frames{{body, 0, 0}};
    // The byte after the text of frame `f`, in the texts around it; none at the very end.
    const auto byte_after = [&frames](std::size_t f) -> std::optional<char> {
        while (f-- > 0) {
            if (frames[f].pos < frames[f].text.size()) return frames[f].text[frames[f].pos];
        }
        return std::nullopt;
    };
    std::string out;
    out.reserve(body.size());
    std::size_t followed = 0;  // bytes of the references followed into directories
    while (!frames.empty()) {
        const std::size_t f = frames.size() - 1;
        const std::string_view text = frames[f].text;
        const std::size_t pos = frames[f].pos;
        const std::size_t at = text.find(kAliasStart, pos);
        if (at == std::string_view::npos) {
            out.append(text.substr(pos));
            frames.pop_back();
            continue;
        }
        const std::size_t length = path_reference_length_at(text, at);
        const std::size_t end = length == 0 ? at + kAliasStart.size() : at + length;
        const std::optional<char> next = end < text.size() ? std::optional(text[end]) : byte_after(f);
        const std::optional<std::size_t> rank =
            length == 0 || (next && is_token_byte(*next)) ? std::nullopt : ranks.find(text.substr(at, length), alias_of);
        if (!rank || *rank < frames[f].first_rank) {
            out.append(text.substr(pos, end - pos));
            frames[f].pos = end;
        } else {
            out.append(text.substr(pos, at - pos));
            frames[f].pos = end;
            followed += length;
            frames.push_back({legend[*rank].directory, 0, *rank + 1});
        }
        check_expansion_size(out.size() + followed, limit);
    }
    return out;
}

// The file lines among `lines` that `accept` takes (given the parsed line and the line).
template <typename Accept>
std::vector<PathEntry> collect_path_entries(const std::vector<std::string_view>& lines, Accept accept) {
    std::vector<PathEntry> entries;
    entries.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<StatusPathLine> parsed = parse_status_path_line(lines[i]);
        if (parsed && accept(*parsed, lines[i])) entries.push_back({*parsed, i});
    }
    return entries;
}

// Whether a parsed line names its file with one path token: the path holds no white space, and
// the line is its status, its path and its annotation with nothing between them, so that the
// line an alias rewrites reads as before once the alias is expanded.
bool is_path_token_line(const StatusPathLine& parsed, std::string_view line) {
    for (std::size_t i = 0; i < parsed.path.size(); ++i) {
        if (white_space_length_at(parsed.path, i) > 0) return false;
    }
    const char* const path_end = parsed.path.data() + parsed.path.size();
    return parsed.path.data() == line.data() + parsed.status.size() &&
           (parsed.annotation.empty() ? path_end == line.data() + line.size() : parsed.annotation.data() == path_end);
}

// Fills `lengths` with the lengths of the directories that split_rename_path gives for `path`
// and that `path` lies under, in the same order (a repeated directory repeats), without building
// them: a running prefix only grows, so once it is no prefix of the path none after it is.
void directory_lengths(std::string_view path, std::vector<std::size_t>& lengths) {
    lengths.clear();
    if (path.find(" -> ") != std::string_view::npos) return;
    const std::string_view rest = trim_start_any(trim_end_any(path, "/"), "/");
    std::size_t running = 0;  // the running prefix is path.substr(0, running)
    std::size_t begin = 0;
    for (std::size_t cut = rest.find('/'); cut != std::string_view::npos;
         begin = cut + 1, cut = rest.find('/', begin)) {
        if (running > 0 && path[running - 1] != '/') {
            if (running >= path.size() || path[running] != '/') return;
            ++running;
        }
        const std::string_view piece = rest.substr(begin, cut - begin);
        if (path.substr(running, piece.size()) != piece) return;
        running += piece.size();
        if (running < path.size() && path[running] == '/') lengths.push_back(running);  // lies under it
    }
}

// Every directory under which some entry lies, in order of first appearance, and which entries
// lie under which directory, both ways in flat lists: a group lists an entry once for every time
// the entry's directories name the group.
class GroupTable {
public:
    explicit GroupTable(const std::vector<PathEntry>& entries);

    std::size_t size() const noexcept { return groups_.size(); }
    const DirectoryGroup& operator[](std::size_t g) const noexcept { return groups_[g]; }
    // The entries under group g, in entry order.
    std::span<const std::size_t> members(std::size_t g) const noexcept {
        return std::span(members_).subspan(member_begin_[g], member_begin_[g + 1] - member_begin_[g]);
    }
    // The entries whose paths lie under some text before a "/" that is none of their directories
    // (a rename, a path with "//" or a final "/"), in entry order.
    const std::vector<std::size_t>& irregular() const noexcept { return irregular_; }
    // The groups of entry e, shortest directory first.
    std::span<const std::size_t> groups_of(std::size_t e) const noexcept {
        return std::span(entry_groups_).subspan(entry_begin_[e], entry_begin_[e + 1] - entry_begin_[e]);
    }

private:
    // Lists the members of each group from the groups of each entry.
    void list_members();

    std::vector<DirectoryGroup> groups_;
    std::vector<std::size_t> entry_begin_;   // per entry, then the end
    std::vector<std::size_t> entry_groups_;  // the groups of every entry, entry after entry
    std::vector<std::size_t> member_begin_;  // per group, then the end
    std::vector<std::size_t> members_;       // the entries of every group, group after group
    std::vector<std::size_t> irregular_;
};

// Directories are found as nodes of a piece tree, so a deep path costs no copy or hash per
// directory; the directories a path shares with the path before it (a listing is mostly
// sorted) are taken from that path's walk.
GroupTable::GroupTable(const std::vector<PathEntry>& entries) {
    constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();
    PathPieceTree tree;
    std::vector<std::size_t> group_of_node(1, kNoGroup);  // the root's slot
    std::vector<std::size_t> lengths;
    // The node and the length in characters of the text before each "/" of the last walk.
    struct Step {
        std::size_t node;
        std::size_t chars;
    };
    std::vector<Step> steps;
    std::string_view previous;
    entry_begin_.reserve(entries.size() + 1);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        entry_begin_.push_back(entry_groups_.size());
        const std::string_view path = entries[e].line.path;
        directory_lengths(path, lengths);
        const std::size_t shared = static_cast<std::size_t>(
            std::mismatch(path.begin(), path.end(), previous.begin(), previous.end()).first - path.begin());
        std::size_t slashes = 0;
        std::size_t next = 0;  // index into lengths
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos && next < lengths.size();
             slash = path.find('/', slash + 1), ++slashes) {
            if (slash >= shared || slashes >= steps.size()) {
                const std::size_t piece_begin = slashes == 0 ? 0 : path.rfind('/', slash - 1) + 1;
                const std::string_view piece = path.substr(piece_begin, slash - piece_begin);
                const Step above = slashes == 0 ? Step{PathPieceTree::kRoot, 0} : steps[slashes - 1];
                const Step step{tree.child(above.node, piece), above.chars + (slashes > 0 ? 1 : 0) + char_count(piece)};
                steps.resize(slashes);
                steps.push_back(step);
                if (step.node == group_of_node.size()) group_of_node.push_back(kNoGroup);
            }
            const Step& step = steps[slashes];
            for (; next < lengths.size() && lengths[next] == slash; ++next) {
                if (group_of_node[step.node] == kNoGroup) {
                    group_of_node[step.node] = groups_.size();
                    groups_.push_back({path.substr(0, slash), step.chars});
                }
                entry_groups_.push_back(group_of_node[step.node]);
            }
        }
        steps.resize(std::min(steps.size(), slashes));
        previous = path;
        // A path lies under the text before any of its "/"; when those are not just its directories,
        // it may lie under a group it is no member of.
        const std::size_t after = lengths.empty() ? 0 : lengths.back() + 1;
        if (lengths.size() != slashes || path.find('/', after) != std::string_view::npos) irregular_.push_back(e);
    }
    entry_begin_.push_back(entry_groups_.size());
    list_members();
}

// By counting: entries come in order, so each group's members stay in order.
void GroupTable::list_members() {
    member_begin_.assign(groups_.size() + 1, 0);
    for (std::size_t g : entry_groups_) ++member_begin_[g + 1];
    for (std::size_t g = 0; g < groups_.size(); ++g) member_begin_[g + 1] += member_begin_[g];
    members_.resize(entry_groups_.size());
    std::vector<std::size_t> filled(member_begin_.begin(), member_begin_.end() - 1);
    for (std::size_t e = 0; e + 1 < entry_begin_.size(); ++e) {
        for (std::size_t g : groups_of(e)) members_[filled[g]++] = e;
    }
}

// Greedy choice of groups by saving; fills `assigned` (group index per entry, all none at
// first) and returns the chosen groups with their savings, in the order chosen. On equal
// savings the group that appeared first wins. A group without unassigned entries is never
// chosen again.
std::vector<std::pair<std::size_t, std::int64_t>> choose_groups(
    const GroupTable& table, const GroupingRound& round, std::vector<std::optional<std::size_t>>& assigned) {
    // Unassigned members per group, kept up to date as entries are assigned.
    std::vector<std::int64_t> unassigned(table.size());
    std::vector<std::int64_t> estimates(table.size());
    for (std::size_t g = 0; g < table.size(); ++g) {
        estimates[g] = static_cast<std::int64_t>((table[g].chars + 3) / 4);  // tokens, four characters each
        unassigned[g] = static_cast<std::int64_t>(table.members(g).size());
    }
    // The saving of a group as it stands, or none when it does not qualify.
    const auto saving_of = [&](std::size_t g) -> std::optional<std::int64_t> {
        const std::int64_t n = unassigned[g];
        if (n == 0 || n < round.min_group_size) return std::nullopt;
        const std::int64_t d = estimates[g];
        const std::int64_t saving = n * (d - round.alias_cost) - d - 1 - round.extra_cost;
        if (saving < 0) return std::nullopt;
        return saving;
    };
    // Candidates by saving, then first appearance: the first savings in one sorted list, and a
    // group's saving pushed on a heap again whenever it changes; the better of the two fronts is
    // taken next, and an entry that no longer tells its group's saving is passed over.
    using Candidate = std::pair<std::int64_t, std::size_t>;
    const auto lower = [](const Candidate& a, const Candidate& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    };
    std::vector<Candidate> initial;
    for (std::size_t g = 0; g < table.size(); ++g) {
        if (const std::optional<std::int64_t> saving = saving_of(g)) initial.emplace_back(*saving, g);
    }
    std::sort(initial.begin(), initial.end(), [&](const Candidate& a, const Candidate& b) { return lower(b, a); });
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(lower)> changed(lower);
    std::size_t next = 0;  // into initial
    std::vector<std::pair<std::size_t, std::int64_t>> chosen;
    while (next < initial.size() || !changed.empty()) {
        const bool from_heap = next == initial.size() || (!changed.empty() && lower(initial[next], changed.top()));
        const auto [saving, best] = from_heap ? changed.top() : initial[next];
        if (from_heap) {
            changed.pop();
        } else {
            ++next;
        }
        if (saving_of(best) != saving) continue;
        for (std::size_t e : table.members(best)) {
            if (assigned[e]) continue;
            assigned[e] = best;
            for (std::size_t g : table.groups_of(e)) {
                --unassigned[g];
                if (const std::optional<std::int64_t> now = saving_of(g)) changed.emplace(*now, g);
            }
        }
        chosen.emplace_back(best, saving);
    }
    return chosen;
}

// The first line under the directory of each chosen group, by its place in `chosen`: a path
// lies under a directory exactly when the text before one of its "/" is that directory, so a
// group's first member is its first line unless an irregular path lies under it too. Those
// are looked up by their texts before a "/" as long as a chosen directory.
std::vector<std::size_t> first_lines(const GroupTable& table,
                                     const std::vector<std::pair<std::size_t, std::int64_t>>& chosen,
                                     const std::vector<PathEntry>& entries) {
    std::vector<std::size_t> first(chosen.size());
    for (std::size_t c = 0; c < chosen.size(); ++c) first[c] = entries[table.members(chosen[c].first).front()].index;
    if (table.irregular().empty()) return first;
    TextIndex index;  // numbers the chosen groups in order: their directories are distinct
    const auto directory_of = [&](std::size_t c) { return table[chosen[c].first].directory; };
    std::vector<bool> lengths;
    for (std::size_t c = 0; c < chosen.size(); ++c) {
        const std::string_view directory = directory_of(c);
        index.insert(directory, directory_of);
        if (lengths.size() <= directory.size()) lengths.resize(directory.size() + 1);
        lengths[directory.size()] = true;
    }
    for (std::size_t e : table.irregular()) {
        const std::string_view path = entries[e].line.path;
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos && slash < lengths.size();
             slash = path.find('/', slash + 1)) {
            if (!lengths[slash]) continue;
            if (const std::optional<std::size_t> c = index.find(path.substr(0, slash), directory_of)) {
                first[*c] = std::min(first[*c], entries[e].index);
            }
        }
    }
    return first;
}

// The chosen groups by the first line under their directories, then parents before children,
// then bytes. The first lines are counted into place; only groups that share one are compared.
std::vector<std::size_t> order_groups(const GroupTable& table,
                                      const std::vector<std::pair<std::size_t, std::int64_t>>& chosen,
                                      const std::vector<PathEntry>& entries, std::size_t line_count) {
    const std::vector<std::size_t> first = first_lines(table, chosen, entries);
    std::vector<std::size_t> begin(line_count + 1);
    for (std::size_t line : first) ++begin[line + 1];
    for (std::size_t line = 0; line < line_count; ++line) begin[line + 1] += begin[line];
    std::vector<std::size_t> ordered(chosen.size());
    for (std::size_t c = 0; c < chosen.size(); ++c) ordered[begin[first[c]]++] = chosen[c].first;
    // Each begin[line] has moved on to where the groups of the next line start.
    std::size_t from = 0;
    for (std::size_t line = 0; line < line_count; ++line) {
        if (begin[line] - from > 1) {
            std::sort(ordered.begin() + from, ordered.begin() + begin[line], [&](std::size_t a, std::size_t b) {
                const std::string_view x = table[a].directory;
                const std::string_view y = table[b].directory;
                return x.size() != y.size() ? x.size() < y.size() : x < y;
            });
        }
        from = begin[line];
    }
    return ordered;
}

// The directories of the legend items made so far, by alias (the first of equal aliases).
class KnownAliases {
public:
    explicit KnownAliases(const std::vector<LegendItem>& items) : items_(items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (index_.insert(items[i].alias, [this](std::size_t n) { return alias_of(n); }).second) {
                item_of_.push_back(i);
            }
        }
    }
    std::optional<std::string_view> find(std::string_view alias) const {
        const std::optional<std::size_t> n = index_.find(alias, [this](std::size_t k) { return alias_of(k); });
        if (!n) return std::nullopt;
        return items_[item_of_[*n]].directory;
    }

private:
    std::string_view alias_of(std::size_t n) const { return items_[item_of_[n]].alias; }

    const std::vector<LegendItem>& items_;
    std::vector<std::size_t> item_of_;  // by number in the index
    TextIndex index_;
};

// The directory with a leading alias of `known` replaced by that alias's directory.
std::optional<std::string> resolve_directory(std::string_view directory, const KnownAliases& known) {
    if (!directory.starts_with(kAliasStart)) return std::string(directory);
    const std::size_t slash = directory.find('/');
    const std::optional<std::string_view> found = known.find(directory.substr(0, slash));
    if (!found) return std::nullopt;
    std::string full(*found);
    if (slash != std::string_view::npos) full += directory.substr(slash);
    return full;
}

// The alias of a chosen directory. Without a manager it is "$P" and `number`; with one it
// is the manager's path reference of the directory (written out in full through `known`),
// or nothing when the directory begins with a reference the legend does not define.
std::optional<std::string> allocate_alias(DictionaryManager* manager, std::uint64_t number,
                                          std::string_view directory, const KnownAliases& known) {
    if (manager == nullptr) return fmt::format("$P{}", number);
    std::optional<std::string> full = resolve_directory(directory, known);
    if (!full) return std::nullopt;
    std::string reference = manager->register_path_alias(*full);
    if (reference == *full || !reference.starts_with(kAliasStart)) return std::nullopt;
    return reference;
}

// `line` as it reads with `alias` in place of the directory of `length` bytes at the start of
// its path, written into the arena.
std::string_view aliased_line(const StatusPathLine& line, std::size_t length, std::string_view alias,
                              std::string& scratch, Arena& arena) {
    scratch.assign(line.status);
    scratch.append(alias).append("/").append(line.path.substr(length + 1)).append(line.annotation);
    return arena.copy(scratch);
}

// One grouping round over the entries that `accept` takes: chooses, names and rewrites the
// groups and appends their legend items. Returns false when no group was chosen or their
// savings stay below `min_total_saving`. New lines and aliases are written into the arena.
template <typename Accept>
bool group_round(std::vector<std::string_view>& lines, const GroupingRound& round,
                 std::int64_t min_total_saving, DictionaryManager* manager,
                 std::vector<LegendItem>& items, Arena& arena, Accept accept) {
    const std::vector<PathEntry> entries = collect_path_entries(lines, accept);
    if (entries.empty()) return false;
    const GroupTable table(entries);
    std::vector<std::optional<std::size_t>> assigned(entries.size());
    const auto chosen = choose_groups(table, round, assigned);
    std::int64_t total = 0;
    for (const auto& [g, saving] : chosen) total += saving;
    if (chosen.empty() || total < min_total_saving) return false;

    const KnownAliases known(items);
    // The alias of each chosen group that got one.
    std::vector<std::optional<std::string_view>> alias_of_group(table.size());
    for (const std::size_t g : order_groups(table, chosen, entries, lines.size())) {
        const std::uint64_t number = items.size() + 1;
        if (const std::optional<std::string> alias = allocate_alias(manager, number, table[g].directory, known)) {
            alias_of_group[g] = arena.copy(*alias);
            items.push_back({*alias_of_group[g], table[g].directory});
        }
    }
    // A replaced line stays in memory, so the entries and the table may go on borrowing it.
    std::string scratch;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!assigned[e] || !alias_of_group[*assigned[e]]) continue;
        const std::string_view directory = table[*assigned[e]].directory;
        lines[entries[e].index] =
            aliased_line(entries[e].line, directory.size(), *alias_of_group[*assigned[e]], scratch, arena);
    }
    return true;
}

// Calls `on_alias` with every path reference of `text` that no token byte follows.
template <typename OnAlias>
void for_each_reference(std::string_view text, OnAlias on_alias) {
    for (std::size_t at = text.find(kAliasStart); at != std::string_view::npos;) {
        const std::size_t length = path_reference_length_at(text, at);
        const std::size_t end = at + std::max(length, kAliasStart.size());
        if (length > 0 && (end == text.size() || !is_token_byte(text[end]))) on_alias(text.substr(at, length));
        at = text.find(kAliasStart, end);
    }
}

// Folds aliases the body never uses into the one legend item that uses them, until none
// is left to fold; the first foldable item in legend order goes first, as a pass that starts
// again from the first item after every fold would take them. Folded directories are written
// into the arena.
void fold_single_use_aliases(std::string_view body, std::vector<LegendItem>& items, Arena& arena) {
    // The items by alias (the first of equal aliases); a folded item is found no more.
    TextIndex aliases;
    const auto alias_of = [&items](std::size_t i) -> std::string_view { return items[i].alias; };
    std::vector<std::size_t> item_of;  // by alias number
    std::vector<bool> first_of_alias(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (aliases.insert(items[i].alias, alias_of).second) {
            item_of.push_back(i);
            first_of_alias[i] = true;
        }
    }
    std::vector<bool> folded(items.size());
    const auto item_named = [&](std::string_view alias) -> std::optional<std::size_t> {
        const std::optional<std::size_t> number = aliases.find(alias, [&](std::size_t n) { return alias_of(item_of[n]); });
        if (!number || folded[item_of[*number]]) return std::nullopt;
        return item_of[*number];
    };
    // A body names its aliases mostly in legend order, each a few times over: the item found
    // last, and the one after it, are tried before the index (nothing is folded yet).
    std::vector<bool> in_body(items.size());
    std::size_t last = 0;
    for_each_reference(body, [&](std::string_view alias) {
        for (const std::size_t guess : {last, last + 1}) {
            if (guess < items.size() && first_of_alias[guess] && items[guess].alias == alias) {
                in_body[guess] = true;
                last = guess;
                return;
            }
        }
        if (const std::optional<std::size_t> i = item_named(alias)) in_body[last = *i] = true;
    });
    // uses[b]: the other items whose aliases b's directory holds; users[a]: the items using a.
    std::vector<std::set<std::size_t>> uses(items.size());
    std::vector<std::set<std::size_t>> users(items.size());
    const auto read_uses = [&](std::size_t b) {
        for (std::size_t a : uses[b]) users[a].erase(b);
        uses[b].clear();
        for_each_reference(items[b].directory, [&](std::string_view alias) {
            const std::optional<std::size_t> a = item_named(alias);
            if (!a || *a == b) return;
            uses[b].insert(*a);
            users[*a].insert(b);
        });
    };
    for (std::size_t b = 0; b < items.size(); ++b) read_uses(b);
    const auto foldable = [&](std::size_t a) { return !folded[a] && !in_body[a] && users[a].size() == 1; };
    std::set<std::size_t> candidates;
    for (std::size_t a = 0; a < items.size(); ++a) {
        if (foldable(a)) candidates.insert(a);
    }
    while (!candidates.empty()) {
        const std::size_t a = *candidates.begin();
        candidates.erase(candidates.begin());
        if (!foldable(a)) continue;
        const std::size_t b = *users[a].begin();
        items[b].directory =
            arena.copy(replace_at_token_boundary(items[b].directory, items[a].alias, items[a].directory));
        folded[a] = true;
        const std::set<std::size_t> touched = uses[a];
        for (std::size_t c : uses[a]) users[c].erase(a);
        uses[a].clear();
        users[a].clear();
        read_uses(b);
        for (std::size_t c : touched) {
            if (foldable(c)) candidates.insert(c);
        }
        for (std::size_t c : uses[b]) {
            if (foldable(c)) candidates.insert(c);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (folded[i]) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

// Distinct "$P<digits>" tokens of the text that no letter, "-" or "_" continues, by number.
std::vector<std::string_view> collect_path_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    TextIndex seen;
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
        if (seen.insert(token, [&tokens](std::size_t n) { return tokens[n]; }).second) tokens.push_back(token);
    }
    sort_by_key(tokens, [](std::string_view token) { return alias_number(token); });
    return tokens;
}

std::string legend_line(std::vector<LegendItem> items) {
    sort_by_alias_number(items);
    std::string line(kPathLegendStart);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) line += "; ";
        line += items[i].alias;
        line += '=';
        line += items[i].directory;
    }
    line += '\n';
    return line;
}

// render_path_groups; with `path_tokens_only` a line names its file only when is_path_token_line.
std::string regroup_path_lines(std::string_view text, const PathOptimizerOptions& options, DictionaryManager* manager,
                               bool path_tokens_only) {
    const DiagSpan span{kTarget, "render_path_groups"};
    if (!options.enabled) return std::string(text);
    std::vector<LegendItem> legend;
    std::vector<std::string_view> kept;
    for (std::string_view line : lines(text)) {
        if (line.starts_with(kPathLegendStart)) {
            read_legend_line(line.substr(kPathLegendStart.size()), legend);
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

    std::vector<std::string_view> body_lines;
    for (std::string_view line : lines(body)) body_lines.push_back(line);

    // The rewritten lines and the new legend's texts.
    Arena arena;
    std::vector<LegendItem> items;
    const GroupingRound first{options.min_group_size, 1, options.alias_entry_cost};
    const auto is_entry = [path_tokens_only](const StatusPathLine& parsed, std::string_view line) {
        return !path_tokens_only || is_path_token_line(parsed, line);
    };
    const auto any_directory_path = [&](const StatusPathLine& parsed, std::string_view line) {
        return parsed.path.find('/') != std::string_view::npos && is_entry(parsed, line);
    };
    // With a manager a directory under a reference the legend does not define gets no alias;
    // then nothing may have been rewritten.
    if (!group_round(body_lines, first, options.min_total_saving, manager, items, arena, any_directory_path) ||
        items.empty()) {
        return join_lines(body_lines);
    }
    if (options.nested_groups) {
        const GroupingRound nested{options.min_nested_group_size, 1 + options.nested_alias_cost, 0};
        const auto aliased_path = [&](const StatusPathLine& parsed, std::string_view line) {
            const std::string_view path = parsed.path;
            return path.size() > 1 && path.starts_with(kAliasStart) && path.find('/') != std::string_view::npos &&
                   is_entry(parsed, line);
        };
        group_round(body_lines, nested, std::numeric_limits<std::int64_t>::min(), manager, items, arena,
                    aliased_path);
    }

    std::string out = join_lines(body_lines);
    if (!out.ends_with('\n')) out += '\n';
    fold_single_use_aliases(out, items, arena);
    out += legend_line(std::move(items));
    return out;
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
    std::vector<std::pair<std::string_view, std::string>> found;
    for (std::string_view token : tokens) {
        if (std::optional<std::string> path = manager->path_entries().find(token)) {
            found.emplace_back(token, std::move(*path));
        }
    }
    if (found.empty()) return std::string(text);
    std::vector<LegendItem> items;
    items.reserve(found.size());
    for (const auto& [token, path] : found) items.push_back({token, path});
    std::string with_legend(text);
    if (!with_legend.ends_with('\n')) with_legend += '\n';
    with_legend += legend_line(std::move(items));
    // Only a path token is grouped: a legend directory never holds the words before a path.
    return regroup_path_lines(with_legend, options, manager, true);
}

std::string render_path_groups(std::string_view text, const PathOptimizerOptions& options,
                               DictionaryManager* manager) {
    return regroup_path_lines(text, options, manager, false);
}

}  // namespace brevora
