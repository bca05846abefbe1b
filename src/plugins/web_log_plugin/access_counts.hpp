#pragma once
// Count maps of the access-log aggregation and the lists written from them: rankings, top lists
// ("key:count,..."), token references and the short form of a set of values.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace brevora {

// Counts by key. Keys view texts that outlive the map: the records, the input, or a TextStore.
// Every list made from a count map ranks its entries (rankings break ties by key), so the map
// itself keeps no order.
using CountMap = std::unordered_map<std::string_view, std::uint64_t>;
// Values in byte order, viewed likewise.
using TextSet = std::set<std::string_view>;
// Distinct values in byte order, for many small groups: a sorted vector costs less than a set.
using DistinctTexts = std::vector<std::string_view>;
// A value (client address or user agent) to its token ("$IP1", "$UA_CLI").
using TokenMap = std::map<std::string_view, std::string>;

// Owned texts that views elsewhere point into: each distinct text is stored once and never
// moves while the store lives.
class TextStore {
public:
    std::string_view keep(std::string_view text);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> texts_;
};

// One entry of a ranking.
struct RankedEntry {
    std::string_view key;
    std::uint64_t count = 0;
    bool operator==(const RankedEntry&) const = default;
};

// Adds 1 to the count of `key`, inserting it with 1.
void inc(CountMap& counts, std::string_view key);

// The count of `key`; 0 when absent.
std::uint64_t count_of(const CountMap& counts, std::string_view key);

// The ten first entries in ranking order: count descending, equal counts by key ascending.
std::vector<RankedEntry> sorted_counts(const CountMap& counts);

// The first `n` entries in ranking order as "key:count" joined by ",", each key cut by trim_to
// to 80 bytes; empty for an empty map or n = 0.
std::string top_entries(const CountMap& counts, std::size_t n);

// top_entries with each key written by token_ref.
std::string top_entries_tok(const CountMap& counts, std::size_t n, const TokenMap& tokens);

// The value's token, else the value cut by trim_to to 28 bytes.
std::string token_ref(std::string_view value, const TokenMap& tokens);

// Sorts the texts and keeps each once.
void keep_distinct(DistinctTexts& texts);

// "-" for no value, token_ref of a single one, "Mixed(n)" for n of two or more distinct values.
std::string token_set_ref(std::span<const std::string_view> distinct, const TokenMap& tokens);

}  // namespace brevora
