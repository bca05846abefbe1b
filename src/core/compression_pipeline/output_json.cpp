#include "core/compression_pipeline/output_json.hpp"

#include <algorithm>

#include "core/output_record/compression_output.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

// Entries one pool task writes.
constexpr std::size_t kEntriesPerTask = 16384;

// A run of one map's entries; all but the map's first run begin with the ',' between entries.
struct EntryRange {
    const ExportedEntries* map;
    std::size_t first;
    std::size_t last;
};

std::string write_range(const EntryRange& range) {
    std::string out;
    for (std::size_t i = range.first; i < range.last; ++i) {
        if (i > 0) out += ',';
        const auto& [key, value] = range.map->entries[i];
        write_json_key(out, key);
        write_json_string(out, value);
    }
    return out;
}

}  // namespace

std::vector<std::string> write_dictionary_json(const DictionaryExport& exported, ThreadPool& pool) {
    static const ExportedEntries kNone;
    const ExportedEntries* const maps[] = {&exported.paths, &exported.packages, &exported.macros, &kNone,
                                           &exported.directories, &exported.flags, &kNone, &kNone};
    static_assert(std::size(maps) == kDictionaryMembers.size());
    std::vector<EntryRange> ranges;
    std::vector<std::size_t> first_range_of;  // per member
    for (const ExportedEntries* map : maps) {
        first_range_of.push_back(ranges.size());
        for (std::size_t first = 0; first < map->entries.size(); first += kEntriesPerTask) {
            ranges.push_back(EntryRange{map, first, std::min(map->entries.size(), first + kEntriesPerTask)});
        }
    }
    first_range_of.push_back(ranges.size());
    std::vector<std::string> written = pool.map(ranges, write_range);
    std::vector<std::string> pieces;
    pieces.reserve(written.size() + 2 * kDictionaryMembers.size() + 1);
    for (std::size_t m = 0; m < kDictionaryMembers.size(); ++m) {
        std::string opening = m == 0 ? "{" : "},";
        write_json_key(opening, kDictionaryMembers[m]);
        opening += '{';
        pieces.push_back(std::move(opening));
        for (std::size_t r = first_range_of[m]; r < first_range_of[m + 1]; ++r) pieces.push_back(std::move(written[r]));
    }
    pieces.emplace_back("}}");
    return pieces;
}

std::string assemble_output_json(std::span<const std::string_view> token_fragments,
                                 std::span<const std::string> dictionary, std::string_view metadata) {
    constexpr std::string_view kOpen = "{\"tokens\":";
    constexpr std::string_view kDictionary = ",\"dictionary\":";
    constexpr std::string_view kMetadata = ",\"metadata\":";
    std::size_t size = kOpen.size() + kDictionary.size() + kMetadata.size() + metadata.size() + 1;
    for (const std::string_view fragment : token_fragments) size += fragment.size();
    for (const std::string& piece : dictionary) size += piece.size();
    std::string json;
    json.reserve(size);
    json += kOpen;
    for (const std::string_view fragment : token_fragments) json += fragment;
    json += kDictionary;
    for (const std::string& piece : dictionary) json += piece;
    json += kMetadata;
    json += metadata;
    json += '}';
    return json;
}

}  // namespace brevora
