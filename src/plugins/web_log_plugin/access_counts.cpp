/*
 * Keeps counts per text and turns them into short ranked lists, writing tokens in place of texts
 * where a token map has one. The list functions share one selection step, which orders by count
 * and then key, so equal input gives equal output. Distinct-text lists are a separate path: they
 * must pass through keep_distinct before token_set_ref may rely on their size.
 */
#include "plugins/web_log_plugin/access_counts.hpp"

#include <algorithm>

#include "core/utils/diagnostics.hpp"
#include "plugins/log_fields_common/log_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";

bool ranks_before(const RankedEntry& a, const RankedEntry& b) {
    return a.count != b.count ? a.count > b.count : a.key < b.key;
}

// The first `n` entries in ranking order; the keys of a map differ, so the order is total. The
// lists are short: each entry is placed among the `n` kept so far, or passed over.
std::vector<RankedEntry> ranked(const CountMap& counts, std::size_t n) {
    std::vector<RankedEntry> kept;
    // One place more than is kept, because a new entry is inserted before the surplus one is
    // dropped.
    kept.reserve(std::min(n, counts.size()) + 1);
    for (const auto& [key, count] : counts) {
        const RankedEntry entry{key, count};
        // The test for 0 guards the read of the last entry, which does not exist when nothing is
        // kept. With n = 2 and a:1, b:5, c:3, entry c goes between b and a, then a is dropped.
        if (kept.size() == n && (n == 0 || !ranks_before(entry, kept.back()))) continue;
        kept.insert(std::upper_bound(kept.begin(), kept.end(), entry, ranks_before), entry);
        if (kept.size() > n) kept.pop_back();
    }
    return kept;
}

template <class WriteKey>
std::string join_entries(const CountMap& counts, std::size_t n, WriteKey&& write_key) {
    std::string out;
    for (const RankedEntry& entry : ranked(counts, n)) {
        // Works as a separator test even for an empty key, since each entry writes at least its
        // colon and count.
        if (!out.empty()) out += ',';
        out += write_key(entry.key);
        out += ':';
        out += std::to_string(entry.count);
    }
    return out;
}

}  // namespace

std::string_view TextStore::keep(std::string_view text) {
    // A repeated text returns the entry already held and stores nothing new.
    if (const auto found = texts_.find(text); found != texts_.end()) return *found;
    return *texts_.emplace(text).first;
}

void inc(CountMap& counts, std::string_view key) {
    DiagSpan span{kTarget, "inc", DiagLevel::Trace};
    // A key not seen before starts at 0, so its first call leaves 1.
    ++counts[key];
}

std::uint64_t count_of(const CountMap& counts, std::string_view key) {
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

std::vector<RankedEntry> sorted_counts(const CountMap& counts) {
    DiagSpan span{kTarget, "sorted_counts", DiagLevel::Trace};
    return ranked(counts, 10);
}

std::string top_entries(const CountMap& counts, std::size_t n) {
    DiagSpan span{kTarget, "top_entries", DiagLevel::Trace};
    // Keys are cut only when written, after ranking, so long keys that differ past the cut remain
    // separate entries.
    return join_entries(counts, n, [](std::string_view key) { return trim_to(key, 80); });
}

std::string top_entries_tok(const CountMap& counts, std::size_t n, const TokenMap& tokens) {
    DiagSpan span{kTarget, "top_entries_tok", DiagLevel::Trace};
    return join_entries(counts, n, [&](std::string_view key) { return token_ref(key, tokens); });
}

std::string token_ref(std::string_view value, const TokenMap& tokens) {
    if (const auto found = tokens.find(value); found != tokens.end()) return found->second;
    return trim_to(value, 28);
}

void keep_distinct(DistinctTexts& texts) {
    // Sorting brings equal texts together, which unique needs as it drops only neighbours: B, A, B
    // becomes A, B.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    texts.shrink_to_fit();
}

std::string token_set_ref(std::span<const std::string_view> distinct, const TokenMap& tokens) {
    if (distinct.empty()) return "-";
    if (distinct.size() == 1) return token_ref(distinct.front(), tokens);
    // Duplicates would be counted here, so one address listed twice would wrongly read "Mixed(2)"
    // instead of its token.
    return "Mixed(" + std::to_string(distinct.size()) + ")";
}

}  // namespace brevora
