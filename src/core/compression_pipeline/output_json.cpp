#include "core/compression_pipeline/output_json.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "core/output_record/compression_output.hpp"
#include "core/utils/ascii_run.hpp"
#include "core/utils/free_memory.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/prefault.hpp"
#include "core/utils/utf8.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

constexpr std::string_view kDictionary = ",\"dictionary\":";
constexpr std::string_view kMetadata = ",\"metadata\":";
constexpr std::string_view kClose = "}";

// Bytes one pool task copies or scans.
constexpr std::size_t kBytesPerTask = std::size_t{4} << 20;
// A whole text of this size or more is copied in pieces of kReleaseStepBytes, each piece's pages
// given back once it is written, so that the text and its copy are never both held whole.
constexpr std::size_t kReleaseMinBytes = std::size_t{512} << 10;
constexpr std::size_t kReleaseStepBytes = std::size_t{256} << 10;
// Entries of a dictionary map written in one go: few enough that the scratch text a task writes
// them into stays small.
constexpr std::size_t kEntriesPerRange = 1024;

// A record whose token texts and dictionary entries come to no more bytes than this is written
// whole on the calling thread: its parts would cost more to measure and join than to write.
constexpr std::size_t kWholeRecordMaxBytes = std::size_t{64} << 10;

// Entries [first, last) of `entries`, each but the map's first after a ','.
void write_entries(std::string& out, const ExportedEntries& entries, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
        if (i > 0) out += ',';
        const auto& [key, value] = entries.entries[i];
        write_json_key(out, key);
        write_json_string(out, value);
    }
}

// The exported maps in the order of the dictionary's members; those the export never fills are empty.
std::array<const ExportedEntries*, kDictionaryMembers.size()> member_maps(const DictionaryExport& exported) {
    static const ExportedEntries kNone;
    return {&exported.paths, &exported.packages, &exported.macros, &kNone,
            &exported.directories, &exported.flags, &kNone, &kNone};
}

}  // namespace

void OutputJson::EntryRange::write(std::string& out) const { write_entries(out, *map, first, last); }

std::optional<std::string> small_output_json(std::span<const std::string_view> token_fragments,
                                             const DictionaryExport& dictionary, std::string_view metadata) {
    const auto maps = member_maps(dictionary);
    std::size_t bytes = metadata.size();
    for (const std::string_view fragment : token_fragments) bytes += fragment.size();
    for (const ExportedEntries* map : maps) {
        for (const auto& [key, value] : map->entries) bytes += key.size() + value.size() + 6;
    }
    if (bytes > kWholeRecordMaxBytes) return std::nullopt;
    std::string out;
    out.reserve(bytes + kRecordOpening.size() + kDictionary.size() + kMetadata.size() + kClose.size() + 128);
    out += kRecordOpening;
    for (const std::string_view fragment : token_fragments) out += fragment;
    out += kDictionary;
    for (std::size_t m = 0; m < maps.size(); ++m) {
        out += kDictionaryMemberOpenings[m];
        write_entries(out, *maps[m], 0, maps[m]->entries.size());
    }
    out += "}}";
    out += kMetadata;
    out += metadata;
    out += kClose;
    return out;
}

OutputJson::OutputJson(std::string whole) {
    // Viewed in pieces, which runs of task size check and copy side by side. A text that may lie
    // in huge pages is cut where they begin, so that a piece gives back whole ones.
    const std::string_view text = owned_.emplace_back(std::move(whole));
    const bool release = text.size() >= kReleaseMinBytes;
    const bool huge = text.size() >= kPrefaultMinBytes;
    const std::size_t step = !release ? kBytesPerTask : huge ? kHugePageBytes : kReleaseStepBytes;
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(text.data()) % kHugePageBytes;
    std::size_t at = 0;
    for (std::size_t end = huge && misalignment != 0 ? kHugePageBytes - misalignment : step; at < text.size();
         end = at + step) {
        add_view(text.substr(at, end - at));
        fragments_.back().release = release;
        at = end;
    }
}

OutputJson::OutputJson(ResultRoom room, std::vector<TokenJsonPiece> token_pieces,
                       std::vector<std::string_view> token_fragments,
                       DictionaryExport dictionary, std::shared_ptr<const void> texts_owner, std::string metadata,
                       ThreadPool& pool)
    : token_pieces_(std::move(token_pieces)),
      dictionary_(std::make_unique<DictionaryExport>(std::move(dictionary))),
      texts_owner_(std::move(texts_owner)) {
    // Each text of a piece is viewed whole by one fragment, which releases it once written.
    struct Owner {
        std::string* text;
        bool known_ascii;
    };
    std::unordered_map<const char*, Owner> owners;
    for (TokenJsonPiece& piece : token_pieces_) {
        for (std::string* text : {&piece.first_text, &piece.middle, &piece.last_text}) {
            if (!text->empty()) owners.emplace(text->data(), Owner{text, piece.known_ascii});
        }
    }
    fragments_.reserve(token_fragments.size() + 4);
    add_view(kRecordOpening);
    for (const std::string_view fragment : token_fragments) {
        const auto owner = owners.find(fragment.data());
        const bool whole = owner != owners.end() && owner->second.text->size() == fragment.size();
        add_view(fragment, whole ? owner->second.text : nullptr,
                 (whole && owner->second.known_ascii) || room.holds(fragment));
    }
    add_view(kDictionary);
    add_dictionary(pool);
    add_view(kMetadata);
    add_view(owned_.emplace_back(std::move(metadata)));
    add_view(kClose);
}

void OutputJson::add_view(std::string_view text, std::string* owner, bool known_ascii) {
    fragments_.push_back(Fragment{text, kNoRange, text.size(), owner, false, known_ascii});
    size_ += text.size();
}

void OutputJson::add_dictionary(ThreadPool& pool) {
    const auto maps = member_maps(*dictionary_);
    std::vector<std::size_t> first_range_of;  // per member
    for (const ExportedEntries* map : maps) {
        first_range_of.push_back(ranges_.size());
        for (std::size_t first = 0; first < map->entries.size(); first += kEntriesPerRange) {
            ranges_.push_back(EntryRange{map, first, std::min(map->entries.size(), first + kEntriesPerRange)});
        }
    }
    first_range_of.push_back(ranges_.size());
    // Measured by writing each range once into a scratch text; it is written again where the
    // text is copied.
    const auto measure = [&](std::size_t r) {
        std::string scratch;
        ranges_[r].write(scratch);
        ranges_[r].size = scratch.size();
        ranges_[r].characters = brevora::count_characters(scratch);
        return 0;
    };
    // A dictionary of no more entries than one range holds is measured here: waking the workers
    // would cost more than the writing.
    std::size_t entries = 0;
    for (const ExportedEntries* map : maps) entries += map->entries.size();
    if (entries <= kEntriesPerRange) {
        for (std::size_t r = 0; r < ranges_.size(); ++r) measure(r);
    } else {
        std::vector<std::size_t> indices(ranges_.size());
        std::iota(indices.begin(), indices.end(), std::size_t{0});
        pool.map(indices, measure);
    }
    for (std::size_t m = 0; m < kDictionaryMembers.size(); ++m) {
        add_view(kDictionaryMemberOpenings[m]);
        for (std::size_t r = first_range_of[m]; r < first_range_of[m + 1]; ++r) {
            fragments_.push_back(Fragment{{}, r, ranges_[r].size});
            size_ += ranges_[r].size;
        }
    }
    add_view("}}");
}

std::vector<OutputJson::Run> OutputJson::work_runs() const {
    std::vector<Run> runs;
    std::size_t offset = 0;
    std::size_t run_bytes = 0;
    for (std::size_t i = 0; i < fragments_.size(); ++i) {
        if (runs.empty() || run_bytes >= kBytesPerTask) {
            if (!runs.empty()) runs.back().last = i;
            runs.push_back(Run{i, fragments_.size(), offset});
            run_bytes = 0;
        }
        run_bytes += fragments_[i].size;
        offset += fragments_[i].size;
    }
    // A short text is not worth waking the workers (nor starting them).
    if (runs.size() < 2 || ThreadPool::global_thread_count() < 2) runs.assign(1, Run{0, fragments_.size(), 0});
    return runs;
}

template <class Work>
auto OutputJson::over_runs(const std::vector<Run>& runs, Work&& work) const {
    if (runs.size() == 1) {
        using Result = decltype(work(runs.front(), std::size_t{0}));
        return std::vector<Result>{work(runs.front(), std::size_t{0})};
    }
    std::vector<std::size_t> indices(runs.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    return ThreadPool::global().map(indices, [&](std::size_t r) { return work(runs[r], r); });
}

void OutputJson::release(const Fragment& fragment, std::string_view written) const {
    if (fragment.owner != nullptr) std::string().swap(*fragment.owner);
    if (fragment.release) ReadPagesRelease(written).read_before(written.size());
}

std::vector<std::string> OutputJson::leads_of(const std::vector<Run>& runs) const {
    constexpr std::size_t kMostLead = 4;  // one more than a character can have, to be found wrong
    std::vector<std::string> leads(runs.size() + 1);
    for (std::size_t r = 1; r < runs.size(); ++r) {
        std::string& lead = leads[r];
        for (std::size_t i = runs[r].first; i < fragments_.size() && fragments_[i].range == kNoRange; ++i) {
            const std::string_view text = fragments_[i].text;
            std::size_t k = 0;
            while (k < text.size() && lead.size() < kMostLead && is_utf8_continuation(static_cast<unsigned char>(text[k]))) lead += text[k++];
            if (k < text.size() || lead.size() == kMostLead) break;
        }
    }
    return leads;
}

template <class Emit, class Ascii, class Range>
bool OutputJson::feed_run(std::size_t first, std::size_t last, std::string_view next_lead, bool release_parts,
                          Emit&& emit, Ascii&& ascii, Range&& range) const {
    Utf8Decoder decoder;
    // The continuation bytes that begin a later run finish the character the run before began.
    bool leading = first > 0;
    for (std::size_t i = first; i < last; ++i) {
        const Fragment& fragment = fragments_[i];
        if (fragment.range != kNoRange) {
            // An entry range begins with an ASCII byte and holds whole characters.
            if (decoder.pending() || !range(ranges_[fragment.range])) return false;
            leading = false;
            continue;
        }
        std::string_view text = fragment.text;
        if (leading) {
            std::size_t k = 0;
            while (k < text.size() && is_utf8_continuation(static_cast<unsigned char>(text[k]))) ++k;
            leading = k == text.size();
            text.remove_prefix(k);
        }
        if (!decoder.feed(text, emit, ascii)) return false;
        if (release_parts) release(fragment, fragment.text);
    }
    return decoder.feed(next_lead, emit) && !decoder.pending();
}

bool OutputJson::is_ascii() const {
    const auto ascii_run = [&](const Run& run, std::size_t) {
        for (std::size_t i = run.first; i < run.last; ++i) {
            const Fragment& fragment = fragments_[i];
            if (fragment.range != kNoRange ? !ranges_[fragment.range].characters.ascii()
                                           : !fragment.known_ascii && !is_ascii_text(fragment.text)) {
                return false;
            }
        }
        return true;
    };
    // What is not known already is read here when it is little: waking the workers would cost more.
    std::size_t unknown = 0;
    for (const Fragment& fragment : fragments_) {
        if (fragment.range == kNoRange && !fragment.known_ascii) unknown += fragment.size;
    }
    if (unknown < kBytesPerTask) return ascii_run(Run{0, fragments_.size(), 0}, 0);
    const auto ascii = over_runs(work_runs(), ascii_run);
    return std::all_of(ascii.begin(), ascii.end(), [](bool b) { return b; });
}

CharacterCount OutputJson::count_characters() {
    const std::vector<Run> runs = work_runs();
    const std::vector<std::string> leads = leads_of(runs);
    const std::vector<CharacterCount> counts = over_runs(runs, [&](const Run& run, std::size_t r) {
        CharacterCount count;
        const bool valid = feed_run(
            run.first, run.last, leads[r + 1], false, [&](char32_t c) { count.take(c); },
            [&](std::string_view ascii) { count.take_ascii(ascii); },
            [&](const EntryRange& range) {
                count.add(range.characters);
                return range.characters.valid;
            });
        count.valid = count.valid && valid;
        return count;
    });
    CharacterCount total;
    run_characters_.clear();
    for (const CharacterCount& count : counts) {
        run_characters_.push_back(count.chars);
        total.add(count);
    }
    return total;
}

void OutputJson::move_decoded_to(void* out, unsigned width) && {
    const std::vector<Run> runs = work_runs();
    const std::vector<std::string> leads = leads_of(runs);
    std::vector<std::size_t> starts(runs.size() + 1, 0);
    for (std::size_t r = 0; r < runs.size(); ++r) starts[r + 1] = starts[r] + run_characters_.at(r);
    ask_huge_pages(out, starts.back() * width);
    over_runs(runs, [&](const Run& run, std::size_t r) {
        std::size_t at = starts[r];
        const auto emit = [&](char32_t c) { put_code_unit(out, width, at++, c); };
        std::string scratch;
        const auto ascii = [&](std::string_view ascii) {
            put_ascii_code_units(out, width, at, ascii);
            at += ascii.size();
        };
        feed_run(run.first, run.last, leads[r + 1], true, emit, ascii, [&](const EntryRange& range) {
            scratch.clear();
            range.write(scratch);
            Utf8Decoder decoder;
            return decoder.feed(scratch, emit, ascii);
        });
        return 0;
    });
}

void OutputJson::move_to(char* out) && {
    // A text that one task copies is copied here, without the runs' lists.
    if (size_ < kBytesPerTask) {
        move_run_to(Run{0, fragments_.size(), 0}, out);
        return;
    }
    // The copy's pages are mapped as the runs write them, side by side, in huge pages where the
    // kernel gives them: mapping them all ahead costs more than the copy itself, and a text that
    // gives back its pages as it is copied is then never held twice over.
    ask_huge_pages(out, size_);
    over_runs(work_runs(), [&](const Run& run, std::size_t) {
        move_run_to(run, out);
        return 0;
    });
}

void OutputJson::move_run_to(const Run& run, char* out) const {
    char* at = out + run.offset;
    std::string scratch;
    for (std::size_t i = run.first; i < run.last; ++i) {
        const Fragment& fragment = fragments_[i];
        std::string_view text = fragment.text;
        if (fragment.range != kNoRange) {
            scratch.clear();
            ranges_[fragment.range].write(scratch);
            text = scratch;
        }
        // What was written in place already stays.
        if (text.data() != at) std::memcpy(at, text.data(), text.size());
        at += text.size();
        release(fragment, text);
    }
}

std::string OutputJson::into_string() && {
    // A text made whole is handed back as it is.
    if (token_pieces_.empty() && owned_.size() == 1 && owned_.front().size() == size_) return std::move(owned_.front());
    std::string text(size_, '\0');
    std::move(*this).move_to(text.data());
    return text;
}

}  // namespace brevora
