#include "core/path_compressor/path_prefix_compressor.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::path_compressor::methods";

constinit const LazyRegex kAbsolutePathPattern{"(/[a-zA-Z0-9_./-]+)"};

// Longest first; equal lengths in ascending byte order.
bool longer_then_bytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
}

// Whether the character at `pos` would continue a path written right before it.
bool continues_path(std::string_view text, std::size_t pos) {
    const DecodedChar c = decode_utf8(text, pos);
    if (!c.valid) return false;
    if (c.value < 0x80 && std::string_view("#+-.=@_~").find(static_cast<char>(c.value)) !=
                              std::string_view::npos) {
        return true;
    }
    return is_alphanumeric(c.value);
}

}  // namespace

void factor_path_prefixes(PathCompressor& compressor, const std::vector<std::string_view>& matches) {
    std::unordered_map<std::string_view, std::uint64_t> counts;
    std::vector<std::string_view> seen;  // first-appearance order of the counted prefixes
    const auto count = [&](std::string_view prefix) {
        if (prefix.size() < compressor.min_prefix_length) return;
        if (counts[prefix]++ == 0) seen.push_back(prefix);
    };
    for (std::string_view match : matches) {
        for (std::size_t slash = match.find('/'); slash != std::string_view::npos;
             slash = match.find('/', slash + 1)) {
            count(match.substr(0, slash));
        }
        count(match);
    }
    std::vector<std::string_view> candidates;
    for (std::string_view prefix : seen) {
        if (counts[prefix] >= compressor.min_prefix_count) candidates.push_back(prefix);
    }
    std::stable_sort(candidates.begin(), candidates.end(), longer_then_bytes);

    std::unordered_set<std::string_view> covered;
    for (std::string_view candidate : candidates) {
        const bool taken = std::any_of(matches.begin(), matches.end(), [&](std::string_view m) {
            return m.starts_with(candidate) && covered.contains(m);
        });
        if (taken) continue;
        std::string alias = fmt::format("$P{}", compressor.next_alias_number++);
        compressor.prefix_aliases.insert_or_assign(std::move(alias), std::string(candidate));
        for (std::string_view m : matches) {
            if (m.starts_with(candidate)) covered.insert(m);
        }
    }
}

std::string rewrite_path_matches(std::string_view text, std::string_view prefix,
                                 std::string_view alias) {
    if (prefix.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit = text.find(prefix); hit != std::string_view::npos;
         hit = text.find(prefix, pos)) {
        const std::size_t end = hit + prefix.size();
        out.append(text.substr(pos, hit - pos));
        if (end < text.size() && continues_path(text, end)) {
            out.append(prefix);
        } else {
            out.append(alias);
        }
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

std::string compress_paths(PathCompressor& compressor, std::string_view text) {
    const DiagSpan span{kTarget, "compress_paths"};
    std::vector<std::string_view> matches;
    for (const RegexMatch& m : kAbsolutePathPattern->find_iter(text)) matches.push_back(m.text);
    if (matches.empty()) return std::string(text);
    factor_path_prefixes(compressor, matches);
    if (compressor.prefix_aliases.empty()) return std::string(text);

    std::vector<std::pair<std::string_view, std::string_view>> by_prefix;  // prefix, alias
    for (const auto& [alias, prefix] : compressor.prefix_aliases) by_prefix.emplace_back(prefix, alias);
    std::stable_sort(by_prefix.begin(), by_prefix.end(),
                     [](const auto& a, const auto& b) { return longer_then_bytes(a.first, b.first); });
    std::string rewritten(text);
    for (const auto& [prefix, alias] : by_prefix) {
        rewritten = rewrite_path_matches(rewritten, prefix, alias);
    }
    return rewritten;
}

}  // namespace brevora
