/*
 * Shortens the paths in version control output in two stages. Line by line,
 * dictionaryize_path_tokens finds a status path or path-like tokens and swaps them for "$P"
 * references held by a DictionaryManager. Over a whole text, dictionaryize_vcs_paths counts such
 * references, writes the rare ones back as paths and lists the others in a legend, which
 * LegendFolder shrinks before DepotPathRewriter applies it to depot paths. The helpers hand around
 * views into the text, the exported dictionary and the legend pairs, so these must stay in place
 * while the views are in use.
 */
#include "plugins/vcs_plugin/vcs_path_passes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/path_optimizer/path_optimizer_options.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_output_probes.hpp"
#include "plugins/vcs_plugin/vcs_tool_detection.hpp"

namespace brevora {

namespace {

// The group stops at white space or "#", so "... //depot/a.c#3 edit" gives "//depot/a.c" and the
// revision stays in the line.
constinit const LazyRegex kP4DepotLineRegex{R"(^\.\.\.\s+(?P<path>//[^#\s]+))"};
// A bare "a.c" matches from its dot on, as ".c", which looks_like_path_token then turns down;
// "src/a.c" matches whole through the last alternative.
constinit const LazyRegex kPathTokenRegex{R"((?P<path>(?:[a-zA-Z]:\\|//|[./]|[\w.-]+/)[\w./\\-]+(?:\.[\w-]+)?))"};
constinit const LazyRegex kPathRefRegex{R"(\$P\d+)"};
// "#" and "@" are outside the character class, so a revision after a depot path ends the match and
// is copied as it stands.
constinit const LazyRegex kDepotPathRegex{R"(//[\w./\-]+(?:\.[\w-]+)?)"};

constexpr std::array<std::string_view, 19> kHostSuffixes = {
    ".com", ".org", ".net", ".io", ".edu", ".gov", ".mil", ".int", ".ma", ".uk",
    ".de",  ".fr",  ".jp",  ".cn", ".au", ".br", ".ca", ".ru", ".in",
};

// The two names with a dot are exempt from the one-dot rule of looks_like_path_token; the two
// without a dot would otherwise fail its last test. The comparison is case-sensitive.
constexpr std::array<std::string_view, 4> kKnownFileNames = {"package.json", "Dockerfile", "Cargo.toml", "Makefile"};

constexpr std::string_view kLegendStart = "[paths] ";

// ---- dictionaryize_path_tokens ------------------------------------------------------------

// The "path" group of `regex` on `line`, when it matches and the group looks like a path.
std::optional<std::string_view> line_pattern_path(const Regex& regex, std::string_view line) {
    const std::optional<Captures> caps = regex.captures(line);
    if (!caps) return std::nullopt;
    const std::optional<std::string_view> path = caps->name("path");
    // A group that does not look like a path counts as no match, which lets status_line_path go on
    // to the next form.
    if (!path || !looks_like_path_token(*path)) return std::nullopt;
    return path;
}

// The path of a status or depot line, tried in the order long status, short status, depot.
std::optional<std::string_view> status_line_path(std::string_view line) {
    // The opening test decides whether the regex runs at all. When the regex finds no path,
    // control falls through to the next form instead of giving up on the line.
    if (opens_with_status_change_word(line)) {
        if (auto path = line_pattern_path(*status_change_path_regex(), line)) return path;
    }
    if (opens_like_short_status_line(line)) {
        if (auto path = line_pattern_path(*short_status_path_regex(), line)) return path;
    }
    if (line.starts_with("...")) return line_pattern_path(*kP4DepotLineRegex, line);
    return std::nullopt;
}

bool is_diff_body_start(std::string_view line) noexcept {
    // Indented changes count as body lines too. The "+++" and "---" file headers do not, so "+++
    // b/src/a.c" still has its path shortened.
    const std::string_view start = trim_start(line);
    return (start.starts_with('+') || start.starts_with('-')) && !start.starts_with("+++") &&
           !start.starts_with("---");
}

bool follows_url_scheme(std::string_view line, std::size_t start) noexcept {
    return (start >= 5 && line.substr(start - 5, 5) == "http:") || (start >= 6 && line.substr(start - 6, 6) == "https:");
}

// Every path-like token of the line through the manager.
CowText compact_path_tokens(std::string_view line, DictionaryManager& manager) {
    std::string out;
    std::size_t copied = 0;
    for (const RegexMatch& match : kPathTokenRegex->find_iter(line)) {
        // Skipping a token leaves `copied` alone, so the token goes out unchanged with the next
        // stretch of plain text.
        if (follows_url_scheme(line, match.start) || !looks_like_path_token(match.text)) continue;
        const std::string_view following = line.substr(match.end);
        if (compact_path_keeps(match.text, following)) continue;
        out.append(line.substr(copied, match.start - copied));
        out += compact_unkept_path(manager, match.text);
        copied = match.end;
    }
    // A match is at least two bytes long, so its end is above zero and `copied` is still 0 only if
    // nothing was replaced.
    if (copied == 0) return CowText::borrowed(line);
    out.append(line.substr(copied));
    return CowText::owned(std::move(out));
}

// ---- dictionaryize_vcs_paths --------------------------------------------------------------

// Calls visit(start, end) for every "$P" reference of `text` written with ASCII digits that
// no token byte follows: exactly the places where replace_at_token_boundary would put a value
// for that reference.
template <class Visit>
void for_each_path_reference(std::string_view text, Visit visit) {
    // The search resumes right after "$P", so in "$P$P3" the first, without digits, is passed over
    // and the second is found.
    for (std::size_t at = text.find("$P"); at != std::string_view::npos; at = text.find("$P", at + 2)) {
        std::size_t end = at + 2;
        while (end < text.size() && is_ascii_digit(text[end])) ++end;
        // "$P12/a.c" is visited, but "$P12-old" is not: the byte after the digits would make it
        // part of a longer token.
        if (end == at + 2 || (end < text.size() && is_token_byte(text[end]))) continue;
        visit(at, end);
    }
}

// `text` with each reference that `value_of` knows replaced by its value, in one pass; the
// values are not searched again.
template <class ValueOf>
std::string replace_path_references(std::string_view text, ValueOf value_of) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for_each_path_reference(text, [&](std::size_t start, std::size_t end) {
        // A null from value_of leaves the reference in the text, because `copied` does not move
        // past it.
        if (const std::string_view* value = value_of(text.substr(start, end - start))) {
            out.append(text.substr(copied, start - copied));
            out.append(*value);
            copied = end;
        }
    });
    out.append(text.substr(copied));
    return out;
}

// A reference and how often the text uses it, in order of first use.
struct ReferenceCount {
    // A view into the counted text, which must outlive the counts.
    std::string_view reference;
    std::size_t count = 0;
};

// The references that path_ref_regex finds, except those a letter, digit, "-" or "_" follows.
std::vector<ReferenceCount> count_path_references(std::string_view text) {
    std::vector<ReferenceCount> counts;
    std::unordered_map<std::string_view, std::size_t> index;
    for (const RegexMatch& match : kPathRefRegex->find_iter(text)) {
        if (match.end < text.size() && is_token_byte(text[match.end])) continue;
        // The size is taken before the push, so a new reference is mapped to the slot it is about
        // to fill; a repeated one finds its earlier slot.
        const auto [it, added] = index.try_emplace(match.text, counts.size());
        if (added) counts.push_back({match.text, 0});
        ++counts[it->second].count;
    }
    return counts;
}

// The number of a reference; references without one sort after all others.
std::uint64_t reference_number(std::string_view reference) {
    // Skips the two bytes of "$P". A number too large for 64 bits takes the maximum as well, and
    // the stable sort then leaves such references in order of first use.
    return parse_u64(reference.substr(2)).value_or(std::numeric_limits<std::uint64_t>::max());
}

// Folds each legend pair that the text does not use and exactly one other pair's path uses
// into that path, taking each time the first such pair in legend order, until none is left.
// The pairs' uses of each other are kept in index sets, so a fold touches only the pairs whose
// counts it changes.
class LegendFolder {
public:
    LegendFolder(std::vector<PathLegendPair> pairs, std::string_view text) : pairs_(std::move(pairs)) {
        const std::size_t n = pairs_.size();
        alive_.assign(n, true);
        unused_.assign(n, true);
        uses_.resize(n);
        users_.resize(n);
        // The keys view the strings inside pairs_, so this runs after the move into the member. If
        // a reference is listed twice, the first pair gets the entry; the later one gains no
        // users, never becomes eligible and stays in the legend.
        for (std::size_t i = 0; i < n; ++i) index_.emplace(pairs_[i].reference, i);
        for_each_path_reference(text, [&](std::size_t start, std::size_t end) {
            if (const auto found = index_.find(text.substr(start, end - start)); found != index_.end()) {
                unused_[found->second] = false;
            }
        });
        // The use sets must be complete for all pairs before the first update, which reads the
        // number of users.
        for (std::size_t i = 0; i < n; ++i) {
            uses_[i] = references_in(i);
            for (const std::size_t used : uses_[i]) users_[used].insert(i);
        }
        for (std::size_t i = 0; i < n; ++i) update(i);
    }

    std::vector<PathLegendPair> fold() && {
        // Each turn retires one living pair, and update does not readmit a retired one, so the
        // loop ends even when paths refer to each other in a circle.
        while (!eligible_.empty()) {
            const std::size_t a = *eligible_.begin();
            // Exactly one user exists here, since eligible_ admits a pair on that condition, and
            // it is alive because a retired pair is taken out of the user sets.
            const std::size_t b = *users_[a].begin();
            // With $P1=//depot/main used just by $P2=$P1/src, this makes $P2=//depot/main/src, and
            // $P1 leaves the legend.
            pairs_[b].path = replace_at_token_boundary(pairs_[b].path, pairs_[a].reference, pairs_[a].path);
            // Must precede the call of references_in(b) below, which ignores retired pairs.
            alive_[a] = false;
            eligible_.erase(a);
            // What the retired pair used loses a user. A pair that both a and b used drops from
            // two users to one and may become eligible now.
            for (const std::size_t used : uses_[a]) {
                users_[used].erase(a);
                update(used);
            }
            uses_[a].clear();
            // The new path of b has taken over the references in a's path, so its uses are worked
            // out afresh and only the differences from the old set are applied.
            std::set<std::size_t> now = references_in(b);
            for (const std::size_t used : uses_[b]) {
                if (!now.contains(used)) {
                    users_[used].erase(b);
                    update(used);
                }
            }
            for (const std::size_t used : now) {
                // The insertion tells whether b is a new user; if it was one already, the count is
                // unchanged and no update is needed.
                if (users_[used].insert(b).second) update(used);
            }
            uses_[b] = std::move(now);
        }
        std::vector<PathLegendPair> kept;
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            // Walking by index keeps the survivors in legend order. The strings are moved out,
            // which is why fold can be called just on an expiring folder.
            if (alive_[i]) kept.push_back(std::move(pairs_[i]));
        }
        return kept;
    }

private:
    // The other living pairs whose references the path of pair i uses.
    std::set<std::size_t> references_in(std::size_t i) const {
        std::set<std::size_t> used;
        const std::string_view path = pairs_[i].path;
        for_each_path_reference(path, [&](std::size_t start, std::size_t end) {
            const auto found = index_.find(path.substr(start, end - start));
            // A path that names its own reference does not count as a user of itself; otherwise a
            // pair could be folded into itself.
            if (found != index_.end() && found->second != i && alive_[found->second]) used.insert(found->second);
        });
        return used;
    }

    // Brings eligible_ in line with the state of pair i. It has to follow a change to users_[i],
    // because fold takes the first user of an eligible pair without checking that there is one.
    void update(std::size_t i) {
        if (alive_[i] && unused_[i] && users_[i].size() == 1) {
            eligible_.insert(i);
        } else {
            eligible_.erase(i);
        }
    }

    // Not resized after construction, and a fold changes only paths, so the views in index_ stay
    // valid.
    std::vector<PathLegendPair> pairs_;
    std::unordered_map<std::string_view, std::size_t> index_;  // views into the pairs' references
    std::vector<bool> alive_;
    // Settled in the constructor, since folding changes the legend and not the text.
    std::vector<bool> unused_;
    std::vector<std::set<std::size_t>> uses_;   // pairs whose references a pair's path uses
    std::vector<std::set<std::size_t>> users_;  // pairs whose paths use a pair's reference
    // Ordered by index, so its first element is the earliest foldable pair of the legend.
    std::set<std::size_t> eligible_;
};

// Rewrites every depot path of the text with the longest legend path it equals or lies under
// ("//depot/main/a.c" under "//depot/main" becomes "$P3/a.c"), in one pass. What follows the
// path is searched again, with the pairs after the one used, for a depot path that starts
// inside it, as a pass per pair, longest path first, would find.
class DepotPathRewriter {
public:
    // Keeps views into `pairs`, which must outlive the rewriter and not change meanwhile.
    explicit DepotPathRewriter(const std::vector<PathLegendPair>& pairs) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (contains(pairs[i].path, '/')) order_.push_back(i);
        }
        // Stable, so that paths of equal length keep their legend order and the earlier pair wins.
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return pairs[a].path.size() > pairs[b].path.size();
        });
        for (std::size_t rank = 0; rank < order_.size(); ++rank) {
            const PathLegendPair& pair = pairs[order_[rank]];
            // Ranks are added in rising order, so the entries under one path are sorted by rank,
            // as find_pair expects.
            by_path_[pair.path].push_back({rank, pair.reference});
            lengths_.insert(pair.path.size());
        }
    }

    std::string rewrite(std::string_view text) const {
        if (order_.empty()) return std::string(text);
        std::string out;
        out.reserve(text.size());
        std::size_t copied = 0;
        for (const RegexMatch& match : kDepotPathRegex->find_iter(text)) {
            out.append(text.substr(copied, match.start - copied));
            append_rewritten(match.text, 0, out);
            copied = match.end;
        }
        out.append(text.substr(copied));
        return out;
    }

private:
    struct Entry {
        std::size_t rank;
        std::string_view reference;
    };

    // The first pair from rank `from` on whose path `depot` equals or lies under.
    std::optional<std::pair<std::size_t, const Entry*>> find_pair(std::string_view depot, std::size_t from) const {
        // Tries the distinct lengths from the longest down, with one map lookup for each length
        // that fits, instead of comparing against all pairs.
        for (auto length = lengths_.rbegin(); length != lengths_.rend(); ++length) {
            if (*length > depot.size()) continue;
            // A shorter path must end where a separator follows: "//depot/main" fits
            // "//depot/main/a.c" but not "//depot/main2/a.c".
            if (*length < depot.size() && depot[*length] != '/' && depot[*length] != '\\') continue;
            const auto found = by_path_.find(depot.substr(0, *length));
            if (found == by_path_.end()) continue;
            for (const Entry& entry : found->second) {
                if (entry.rank >= from) return std::pair{*length, &entry};
            }
        }
        return std::nullopt;
    }

    // With $P1=//a/b and $P2=//c/d, "//a/b/z//c/d/x.c" first gives "$P1", then "/z" is copied, and
    // the call on "//c/d/x.c" adds "$P2/x.c", for "$P1/z$P2/x.c" in all.
    void append_rewritten(std::string_view depot, std::size_t from, std::string& out) const {
        const auto found = find_pair(depot, from);
        if (!found) {
            out.append(depot);
            return;
        }
        out.append(found->second->reference);
        const std::string_view rest = depot.substr(found->first);
        const std::size_t inner = rest.find("//");
        // A "//" with nothing behind it cannot start a depot path, so the rest is copied as it is.
        if (inner == std::string_view::npos || rest.size() - inner <= 2) {
            out.append(rest);
            return;
        }
        out.append(rest.substr(0, inner));
        // Starting one rank further on rules out the pair just used and those before it; the
        // rising rank and the shrinking rest also bound the recursion.
        append_rewritten(rest.substr(inner), found->second->rank + 1, out);
    }

    std::vector<std::size_t> order_;  // pair indices, longest path first
    std::unordered_map<std::string_view, std::vector<Entry>> by_path_;
    std::set<std::size_t> lengths_;
};

// Applied to both the legend form and the written-out form, so their sizes are compared on equal
// terms.
std::string_view without_leading_line_breaks(std::string_view text) noexcept { return trim_start_any(text, "\r\n"); }

// The legend line, then the text; below an echoed command line when the text begins with one.
std::string compose_with_legend(std::string_view text, std::string_view legend) {
    text = without_leading_line_breaks(text);
    const std::size_t newline = text.find('\n');
    // A command with no line feed after it has no second line, so the legend then goes above it.
    if (find_vcs_command_line(text) && newline != std::string_view::npos) {
        return fmt::format("{}{}\n{}", text.substr(0, newline + 1), legend, text.substr(newline + 1));
    }
    return fmt::format("{}\n{}", legend, text);
}

}  // namespace

bool looks_like_path_token(std::string_view token) {
    const std::string_view t = trim_any(token, "\"");
    // These bytes rule a token out even when it has separators, so this test comes before the one
    // that accepts separators.
    if (contains(t, '@') || t.starts_with("http://") || t.starts_with("https://") || contains_any_byte(t, "();=<>")) {
        return false;
    }
    const bool has_separator = contains_any_byte(t, "/\\");
    if (t.starts_with('.') && !has_separator) {
        const std::string_view name = t.substr(1);
        // An empty name passes all_of, so a lone "." is rejected here too.
        if (std::all_of(name.begin(), name.end(), [](char c) { return is_ascii_alphanumeric(c) || c == '_'; })) {
            return false;
        }
    }
    if (std::any_of(kHostSuffixes.begin(), kHostSuffixes.end(),
                    [&](std::string_view suffix) { return eq_ignore_ascii_case(t, suffix); })) {
        return false;
    }
    const bool one_dot_name = contains(t, '.') && !has_separator && std::count(t.begin(), t.end(), '.') == 1;
    const bool known = std::find(kKnownFileNames.begin(), kKnownFileNames.end(), t) != kKnownFileNames.end();
    // Comes before the test of endings, so "main.rs" is no path, while "a.b.rs" and "src/main.rs"
    // are.
    if (one_dot_name && !known) return false;
    // A separator is enough from here on; even "and/or" counts as a path.
    if (has_separator) return true;
    if ((t.size() >= 3 && (t.ends_with(".rs") || t.ends_with(".md"))) || (t.size() >= 5 && t.ends_with(".lock"))) {
        return true;
    }
    if (contains(t, ' ') || !contains(t, '.')) return known || t.starts_with('.');
    // Needs a letter somewhere, so the version number "1.2.3" is turned down and "v1.2.3" is
    // accepted.
    return std::any_of(t.begin(), t.end(), [](char c) { return is_ascii_alpha(c); }) || known || t.starts_with('.');
}

CowText dictionaryize_path_tokens(bool enabled, std::string_view line, DictionaryManager* manager) {
    if (!enabled || manager == nullptr) return CowText::borrowed(line);
    if (const std::optional<std::string_view> path = status_line_path(line)) {
        const std::size_t at = line.find(*path);
        const std::string_view following = line.substr(at + path->size());
        // A status path that is to be kept settles the line: the token pass below is not tried on
        // it.
        if (compact_path_keeps(*path, following)) return CowText::borrowed(line);
        std::string out(line.substr(0, at));
        out += compact_unkept_path(*manager, *path);
        out.append(following);
        return CowText::owned(std::move(out));
    }
    // Changed source lines stay as they are. The byte test spares the regex a line it cannot
    // match, as its alternatives all need ".", "/" or "\".
    if (is_diff_body_start(line) || !contains_any_byte(line, "./\\")) return CowText::borrowed(line);
    return compact_path_tokens(line, *manager);
}

std::string dictionaryize_vcs_paths(std::string_view text, DictionaryManager* manager) {
    const PathOptimizerOptions options = PathOptimizerOptions::current();
    if (!options.enabled) return std::string(text);
    const std::vector<ReferenceCount> counts = count_path_references(text);
    // Without a manager the dictionary is empty, so the lookups below fail and references remain
    // in the text as written.
    const Dictionary dictionary = manager != nullptr ? export_dictionary(*manager) : Dictionary{};
    // A reference must reach both limits to be listed: with limits of 3 and 2, two uses are still
    // rare.
    auto rare = [&](std::size_t count) {
        const auto uses = static_cast<std::int64_t>(count);
        return uses < options.min_group_size || uses < options.min_reference_uses;
    };

    // Keys view `text` and values view `dictionary`, so both must stay unchanged until the
    // replacement is done.
    std::unordered_map<std::string_view, std::string_view> inlined;
    std::vector<std::string_view> kept;
    for (const ReferenceCount& counted : counts) {
        if (!rare(counted.count)) {
            kept.push_back(counted.reference);
        } else if (const auto path = dictionary.paths.find(std::string(counted.reference));
                   path != dictionary.paths.end()) {
            inlined.emplace(counted.reference, path->second);
        }
    }
    std::string current = inlined.empty() ? std::string(text) : replace_path_references(text, [&](std::string_view ref) {
        const auto found = inlined.find(ref);
        return found == inlined.end() ? nullptr : &found->second;
    });
    if (kept.empty()) return current;

    // Orders the legend by number, so "$P2" stands before "$P10", which comparing the strings
    // would reverse.
    std::stable_sort(kept.begin(), kept.end(),
                     [](std::string_view a, std::string_view b) { return reference_number(a) < reference_number(b); });
    std::vector<PathLegendPair> pairs;
    for (const std::string_view reference : kept) {
        // A frequent reference that the dictionary does not know gets no legend entry and stays in
        // the text.
        if (const auto path = dictionary.paths.find(std::string(reference)); path != dictionary.paths.end()) {
            pairs.push_back({std::string(reference), expand_text(dictionary, path->second)});
        }
    }
    // Folding looks at the text after the rare references were written out. Rewriting follows it,
    // so the references it puts into the text are ones the legend still lists.
    pairs = fold_single_use_legend_pairs(std::move(pairs), current);
    current = DepotPathRewriter(pairs).rewrite(current);

    std::string legend(kLegendStart);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) legend += "; ";
        legend += pairs[i].reference;
        legend += '=';
        legend += pairs[i].path;
    }
    std::string composed = compose_with_legend(current, legend);

    // Views into `pairs`, which must not change until `expanded` is built.
    std::unordered_map<std::string_view, std::string_view> paths;
    for (const PathLegendPair& pair : pairs) paths.emplace(pair.reference, pair.path);
    // Built from the rewritten text, so references that the rewriter inserted are written out as
    // well.
    std::string expanded =
        replace_path_references(without_leading_line_breaks(current), [&](std::string_view ref) {
            const auto found = paths.find(ref);
            return found == paths.end() ? nullptr : &found->second;
        });
    // A tie goes to the written-out form. With no pairs the legend form is the same text plus a
    // bare heading, so it loses here and needs no test of its own.
    return composed.size() < expanded.size() ? composed : expanded;
}

std::vector<PathLegendPair> fold_single_use_legend_pairs(std::vector<PathLegendPair> pairs, std::string_view text) {
    return LegendFolder(std::move(pairs), text).fold();
}

std::optional<std::string_view> find_vcs_command_line(std::string_view text) {
    for (const std::string_view line : lines(text)) {
        if (is_blank(line)) continue;
        const std::string_view start = trim_start(line);
        // The first line that is not blank decides alone, so a command quoted further down is not
        // taken for the echoed one.
        if (!detect_vcs_tool_from_command_line(start)) return std::nullopt;
        return trim_end_any(start, "\r");
    }
    return std::nullopt;
}

std::optional<std::string> parse_grouped_number(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (const char c : text) {
        // Commas are dropped wherever they stand, without checking groups of three: "1,2,3" reads
        // as 123.
        if (c != ',') digits += c;
    }
    const std::optional<std::uint64_t> value = parse_u64(digits);
    if (!value) return std::nullopt;
    // Values up to 1023 are printed exactly: "1,000" becomes "1000B", while "1,234" goes on to
    // format_binary_size.
    if (*value < 1024) return fmt::format("{}B", *value);
    return format_binary_size(*value);
}

}  // namespace brevora
