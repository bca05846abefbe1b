#include "core/path_compressor/path_prefix_compressor.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/path_piece_tree.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_index.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::path_compressor::methods";

constinit const LazyRegex kAbsolutePathPattern{"(/[a-zA-Z0-9_./-]+)"};

// Longest first; equal lengths in ascending byte order.
bool longer_then_bytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
}

// Whether the character at `pos` would continue a path written right before it: a path
// punctuation mark, or any character that would also continue the alias written in its place.
bool continues_path(std::string_view text, std::size_t pos) {
    if (pos < text.size() && std::string_view("#+-.=@~").find(text[pos]) != std::string_view::npos) return true;
    return !may_write_reference_before(text, pos);
}

// One entry of the alias table, in the order in which the text is rewritten.
struct PrefixAlias {
    std::string_view prefix;
    std::string_view alias;
};

// Whether rewriting line by line, each line with only the prefixes that occur in it, gives
// the same text as rewriting the whole text with every prefix in turn. It does when no
// prefix or alias holds a line feed (an occurrence never spans lines, and a line end never
// continues a path), every prefix begins with "/" and holds no "$", and every alias begins
// with "$" and holds no "/": then an occurrence can neither begin inside an inserted alias
// nor run into one, so it lies in text of the original line. The compressor's own table
// always qualifies.
bool rewrites_line_by_line(const std::vector<PrefixAlias>& entries) {
    return std::all_of(entries.begin(), entries.end(), [](const PrefixAlias& entry) {
        return entry.prefix.starts_with('/') &&
               entry.prefix.find_first_of("$\n") == std::string_view::npos &&
               entry.alias.starts_with('$') &&
               entry.alias.find_first_of("/\n") == std::string_view::npos;
    });
}

// The distinct prefix lengths of the table, ascending.
std::vector<std::size_t> prefix_lengths(const std::vector<PrefixAlias>& entries) {
    std::vector<std::size_t> lengths;
    for (const PrefixAlias& entry : entries) lengths.push_back(entry.prefix.size());
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

// Whether looking every prefix length up at every "/" of the text reads fewer bytes than
// searching the whole text once per entry (as it may for a text of many slashes and a
// table of many lengths).
bool lookups_are_cheaper(std::string_view text, const std::vector<PrefixAlias>& entries,
                         const std::vector<std::size_t>& lengths) {
    const auto slashes = static_cast<double>(std::count(text.begin(), text.end(), '/'));
    double bytes_per_slash = 0;
    for (std::size_t length : lengths) bytes_per_slash += static_cast<double>(length);
    return slashes * bytes_per_slash <
           static_cast<double>(entries.size()) * static_cast<double>(text.size());
}

// The rewrite of the whole text, one line at a time: a line is rewritten in table order with
// the prefixes found at its "/" positions; a line without any is copied. Only texts that no
// path character follows are looked up: where one follows, the prefix stays, and it still does
// once longer prefixes are rewritten (an alias takes the place of text that began with "/").
std::string rewrite_lines(std::string_view text, const std::vector<PrefixAlias>& entries,
                          const std::vector<std::size_t>& lengths) {
    // The distinct prefixes, numbered through an index, with the first entry of each.
    TextIndex prefixes;
    std::vector<std::size_t> first_entry;
    const auto prefix_of = [&](std::size_t n) { return entries[first_entry[n]].prefix; };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (prefixes.insert(entries[i].prefix, prefix_of).second) first_entry.push_back(i);
    }

    std::string out;
    out.reserve(text.size());
    std::vector<std::size_t> present;
    bool first_line = true;
    for (std::string_view line : lf_pieces(text)) {
        if (!first_line) out += '\n';
        first_line = false;
        present.clear();
        for (std::size_t slash = line.find('/'); slash != std::string_view::npos;
             slash = line.find('/', slash + 1)) {
            for (std::size_t length : lengths) {
                if (length > line.size() - slash) break;
                if (continues_path(line, slash + length)) continue;
                const std::string_view prefix = line.substr(slash, length);
                const std::optional<std::size_t> found = prefixes.find(prefix, prefix_of);
                if (!found) continue;
                // Entries that share a prefix sit next to each other in table order.
                for (std::size_t i = first_entry[*found]; i < entries.size() && entries[i].prefix == prefix; ++i) {
                    present.push_back(i);
                }
            }
        }
        if (present.empty()) {
            out.append(line);
            continue;
        }
        std::sort(present.begin(), present.end());
        present.erase(std::unique(present.begin(), present.end()), present.end());
        std::string rewritten(line);
        for (std::size_t i : present) {
            rewritten = rewrite_path_matches(rewritten, entries[i].prefix, entries[i].alias);
        }
        out.append(rewritten);
    }
    return out;
}

}  // namespace

void factor_path_prefixes(PathCompressor& compressor, const std::vector<std::string_view>& matches) {
    // Prefixes are counted as nodes of a piece tree, so a path of many directories costs one
    // hash per piece rather than one per prefix.
    struct Counted {
        std::string_view prefix;
        std::size_t node;
        std::uint64_t count;
    };
    PathPieceTree tree;
    std::vector<std::size_t> parent_of(1, PathPieceTree::kRoot);
    std::vector<std::optional<std::size_t>> counted_of(1);  // node to its index in `counted`
    std::vector<Counted> counted;                            // in first-appearance order
    const auto step = [&](std::size_t node, std::string_view piece) {
        const std::size_t next = tree.child(node, piece);
        if (next == parent_of.size()) {
            parent_of.push_back(node);
            counted_of.emplace_back();
        }
        return next;
    };
    const auto count = [&](std::size_t node, std::string_view prefix) {
        if (prefix.size() < compressor.min_prefix_length) return;
        if (!counted_of[node]) {
            counted_of[node] = counted.size();
            counted.push_back({prefix, node, 0});
        }
        ++counted[*counted_of[node]].count;
    };
    for (std::string_view match : matches) {
        std::size_t node = PathPieceTree::kRoot;
        std::size_t begin = 0;
        for (std::size_t slash = match.find('/'); slash != std::string_view::npos;
             slash = match.find('/', slash + 1)) {
            node = step(node, match.substr(begin, slash - begin));
            begin = slash + 1;
            count(node, match.substr(0, slash));
        }
        count(step(node, match.substr(begin)), match);
    }
    std::vector<const Counted*> candidates;
    for (const Counted& prefix : counted) {
        if (prefix.count >= compressor.min_prefix_count) candidates.push_back(&prefix);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Counted* a, const Counted* b) {
        return longer_then_bytes(a->prefix, b->prefix);
    });

    // A candidate is passed over when a path that it prefixes is already covered by a
    // chosen prefix. Chosen prefixes are at least as long and each prefixes some path, so
    // that is the case exactly when the candidate is a byte prefix of a chosen one: surely
    // when its node lies above a chosen one (`covered`), else when the texts that begin
    // with it, which sort right after it, include a chosen one.
    std::vector<bool> covered(parent_of.size());
    std::set<std::string_view> chosen;
    for (const Counted* candidate : candidates) {
        if (covered[candidate->node]) continue;
        const auto next = chosen.lower_bound(candidate->prefix);
        if (next != chosen.end() && next->starts_with(candidate->prefix)) continue;
        std::string alias = fmt::format("$P{}", compressor.next_alias_number++);
        compressor.prefix_aliases.insert_or_assign(std::move(alias), std::string(candidate->prefix));
        chosen.insert(candidate->prefix);
        for (std::size_t n = candidate->node; n != PathPieceTree::kRoot && !covered[parent_of[n]];) {
            n = parent_of[n];
            covered[n] = true;
        }
    }
}

std::string rewrite_path_matches(std::string_view text, std::string_view prefix,
                                 std::string_view alias) {
    return replace_standalone(text, prefix, alias, [](std::string_view in, std::size_t end) {
        return end < in.size() && continues_path(in, end);
    });
}

std::string compress_paths(PathCompressor& compressor, std::string_view text) {
    const DiagSpan span{kTarget, "compress_paths"};
    std::vector<std::string_view> matches;
    for (const RegexMatch& m : kAbsolutePathPattern->find_iter(text)) matches.push_back(m.text);
    if (matches.empty()) return std::string(text);
    factor_path_prefixes(compressor, matches);
    if (compressor.prefix_aliases.empty()) return std::string(text);

    std::vector<PrefixAlias> by_prefix;
    for (const auto& [alias, prefix] : compressor.prefix_aliases) by_prefix.push_back({prefix, alias});
    std::stable_sort(by_prefix.begin(), by_prefix.end(), [](const PrefixAlias& a, const PrefixAlias& b) {
        return longer_then_bytes(a.prefix, b.prefix);
    });
    if (rewrites_line_by_line(by_prefix)) {
        const std::vector<std::size_t> lengths = prefix_lengths(by_prefix);
        if (lookups_are_cheaper(text, by_prefix, lengths)) return rewrite_lines(text, by_prefix, lengths);
    }
    std::string rewritten(text);
    for (const PrefixAlias& entry : by_prefix) {
        rewritten = rewrite_path_matches(rewritten, entry.prefix, entry.alias);
    }
    return rewritten;
}

}  // namespace brevora
