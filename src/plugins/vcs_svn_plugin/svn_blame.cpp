/*
 * Shrinks a long listing of revisions and authors to a short summary. One pass over the lines sets
 * the first aside and counts the others in a hash map keyed by revision and author. A short
 * listing is returned as it came; a longer one has its groups sorted and rendered. The public
 * entry then hands both the original text and this result to guard_no_inflation.
 */
#include "plugins/vcs_svn_plugin/svn_blame.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

namespace {

// The text of a key "r{rev} @{author}" after its first "@", up to its next "@".
std::string_view contributor_name(std::string_view key) noexcept {
    // The key "r12 @ann@host" gives "ann". Without a second '@', find returns npos and substr
    // keeps the whole rest.
    const std::string_view after = key.substr(key.find('@') + 1);
    return after.substr(0, after.find('@'));
}

std::string annotate_summary(std::string_view first, std::size_t attributed,
                             const std::unordered_map<std::string, std::uint64_t>& groups) {
    // These pairs, and the names cut from them, are views into the map's own keys, so the map must
    // stay unchanged until the text is built.
    std::vector<std::pair<std::string_view, std::uint64_t>> keys(groups.begin(), groups.end());
    std::vector<std::string_view> names;
    names.reserve(keys.size());
    for (const auto& [key, count] : keys) names.push_back(contributor_name(key));
    // std::unique drops only adjacent repeats, so equal names must first be sorted together.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // A hash map has no fixed order; breaking ties by key makes the output the same on every run.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });

    std::string out(first);
    out += '\n';
    out += fmt::format("[ANNOTATE] {} lines ({} contributors: ", attributed, names.size());
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
        if (i > 0) out += ", ";
        out += names[i];
    }
    out += ")\n";
    for (std::size_t i = 0; i < keys.size() && i < 10; ++i) {
        out += fmt::format("{} ({} lines)\n", keys[i].first, keys[i].second);
    }
    if (keys.size() > 10) out += fmt::format("... and {} more contributors\n", keys.size() - 10);
    return std::string(trim(out));
}

}  // namespace

std::string compress_annotate(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compress_annotate", DiagLevel::Trace};
    std::string_view first;
    bool first_seen = false;
    std::size_t attributed = 0;
    std::unordered_map<std::string, std::uint64_t> groups;
    std::string key;
    for (const std::string_view line : lines(text)) {
        if (!first_seen) {
            first = line;
            first_seen = true;
            continue;
        }
        const WhitespaceWords words(line);
        auto word = words.begin();
        if (word == words.end()) continue;
        const std::string_view revision = *word;
        if (++word == words.end()) continue;
        ++attributed;
        key.clear();
        key += 'r';
        key += revision;
        key += " @";
        key += *word;
        // try_emplace copies the key only for a new group, which starts at 0 before the increment,
        // so the buffer can be reused for the next line.
        ++groups.try_emplace(key, 0).first->second;
    }
    // With two words on every line, 21 lines give 20 attributed ones and come back whole; 22 lines
    // give 21 and are summarised.
    if (attributed <= 20) return std::string(text);
    return annotate_summary(first, attributed, groups);
}

std::string compact_svn_blame_for_ai(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compact_svn_blame_for_ai", DiagLevel::Trace};
    return guard_no_inflation(text, compress_annotate(text));
}

}  // namespace brevora
