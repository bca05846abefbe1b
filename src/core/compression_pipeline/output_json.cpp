#include "core/compression_pipeline/output_json.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

namespace {

constexpr std::string_view kOpen = "{\"tokens\":";
constexpr std::string_view kDictionary = ",\"dictionary\":";
constexpr std::string_view kMetadata = ",\"metadata\":";
constexpr std::string_view kClose = "}";

// Bytes one pool task copies or scans.
constexpr std::size_t kBytesPerTask = std::size_t{4} << 20;

// The fragments cut into runs of about kBytesPerTask bytes: (first fragment, end, offset).
struct FragmentRun {
    std::size_t first;
    std::size_t last;
    std::size_t offset;
};

std::vector<FragmentRun> fragment_runs(std::span<const std::string_view> fragments) {
    std::vector<FragmentRun> runs;
    std::size_t offset = 0;
    std::size_t run_bytes = 0;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        if (runs.empty() || run_bytes >= kBytesPerTask) {
            if (!runs.empty()) runs.back().last = i;
            runs.push_back(FragmentRun{i, fragments.size(), offset});
            run_bytes = 0;
        }
        run_bytes += fragments[i].size();
        offset += fragments[i].size();
    }
    return runs;
}

bool all_ascii(std::string_view text) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
}

}  // namespace

OutputJson::OutputJson(std::string whole) : size_(whole.size()) {
    owned_.push_back(std::move(whole));
    fragments_.push_back(owned_.back());
}

OutputJson::OutputJson(std::vector<TokenJsonPiece> token_pieces, std::vector<std::string_view> token_fragments,
                       std::vector<std::string> dictionary, std::string metadata)
    : token_pieces_(std::move(token_pieces)), owned_(std::move(dictionary)) {
    owned_.push_back(std::move(metadata));
    fragments_.reserve(token_fragments.size() + owned_.size() + 4);
    fragments_.push_back(kOpen);
    fragments_.insert(fragments_.end(), token_fragments.begin(), token_fragments.end());
    fragments_.push_back(kDictionary);
    for (std::size_t i = 0; i + 1 < owned_.size(); ++i) fragments_.push_back(owned_[i]);
    fragments_.push_back(kMetadata);
    fragments_.push_back(owned_.back());
    fragments_.push_back(kClose);
    for (const std::string_view fragment : fragments_) size_ += fragment.size();
}

template <class Work>
auto OutputJson::over_runs(Work&& work) const {
    std::vector<FragmentRun> runs = fragment_runs(fragments_);
    // A short text is not worth waking the workers (nor starting them).
    if (runs.size() < 2 || ThreadPool::global_thread_count() < 2) {
        runs.assign(1, FragmentRun{0, fragments_.size(), 0});
        using Result = decltype(work(runs.front()));
        return std::vector<Result>{work(runs.front())};
    }
    return ThreadPool::global().map(runs, work);
}

bool OutputJson::is_ascii() const {
    const auto ascii = over_runs([&](const FragmentRun& run) {
        for (std::size_t i = run.first; i < run.last; ++i) {
            if (!all_ascii(fragments_[i])) return false;
        }
        return true;
    });
    return std::all_of(ascii.begin(), ascii.end(), [](bool b) { return b; });
}

void OutputJson::copy_to(char* out) const {
    over_runs([&](const FragmentRun& run) {
        char* at = out + run.offset;
        for (std::size_t i = run.first; i < run.last; ++i) {
            std::memcpy(at, fragments_[i].data(), fragments_[i].size());
            at += fragments_[i].size();
        }
        return 0;
    });
}

std::string OutputJson::into_string() && {
    if (token_pieces_.empty() && owned_.size() == 1 && fragments_.size() == 1) return std::move(owned_.front());
    return str();
}

std::string OutputJson::str() const {
    std::string text;
    text.reserve(size_);
    for (const std::string_view fragment : fragments_) text += fragment;
    return text;
}

}  // namespace brevora
